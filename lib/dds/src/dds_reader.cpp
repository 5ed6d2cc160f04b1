#include "dds/dds.h"

#include <algorithm>
#include <cstring>

namespace dds {

namespace {

constexpr uint32_t magic = 0x20534444; // "DDS "
constexpr uint32_t header_size = 124;
constexpr uint32_t pixel_format_size = 32;
constexpr uint32_t dx10_header_size = 20;

constexpr uint32_t flag_mipmap_count = 0x20000;
constexpr uint32_t pf_alpha_pixels = 0x1;
constexpr uint32_t pf_fourcc = 0x4;
constexpr uint32_t pf_rgb = 0x40;
constexpr uint32_t caps2_cubemap = 0x200;
constexpr uint32_t caps2_volume = 0x200000;
constexpr uint32_t dimension_texture2d = 3;

constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

uint32_t word(std::span<const uint8_t> file, size_t offset) {
    uint32_t value;
    std::memcpy(&value, file.data() + offset, 4);
    return value;
}

Format from_fourcc(uint32_t code) {
    switch (code) {
    case fourcc('D', 'X', 'T', '1'): return Format::BC1Unorm;
    case fourcc('D', 'X', 'T', '2'):
    case fourcc('D', 'X', 'T', '3'): return Format::BC2Unorm;
    case fourcc('D', 'X', 'T', '4'):
    case fourcc('D', 'X', 'T', '5'): return Format::BC3Unorm;
    case fourcc('A', 'T', 'I', '1'):
    case fourcc('B', 'C', '4', 'U'): return Format::BC4Unorm;
    case fourcc('A', 'T', 'I', '2'):
    case fourcc('B', 'C', '5', 'U'): return Format::BC5Unorm;
    default: return Format::Unknown;
    }
}

// DXGI format numbers of the DX10 header.
Format from_dxgi(uint32_t format) {
    switch (format) {
    case 28: return Format::R8G8B8A8Unorm;
    case 87: return Format::B8G8R8A8Unorm;
    case 71: return Format::BC1Unorm;
    case 74: return Format::BC2Unorm;
    case 77: return Format::BC3Unorm;
    case 80: return Format::BC4Unorm;
    case 83: return Format::BC5Unorm;
    case 98: return Format::BC7Unorm;
    default: return Format::Unknown;
    }
}

Format from_masks(uint32_t flags, uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    if (!(flags & pf_rgb) || bits != 32) return Format::Unknown;
    const bool alpha = (flags & pf_alpha_pixels) != 0 && a == 0xFF000000u;
    if (!alpha && a != 0) return Format::Unknown;
    if (r == 0x000000FFu && g == 0x0000FF00u && b == 0x00FF0000u) return Format::R8G8B8A8Unorm;
    if (r == 0x00FF0000u && g == 0x0000FF00u && b == 0x000000FFu) return Format::B8G8R8A8Unorm;
    return Format::Unknown;
}

} // namespace

const char* error_text(Error error) {
    switch (error) {
    case Error::None: return "no error";
    case Error::NotDds: return "not a DDS file";
    case Error::Truncated: return "the DDS file is truncated";
    case Error::Unsupported: return "the DDS format is not supported";
    case Error::TooLarge: return "the DDS image is too large";
    }
    return "unknown DDS error";
}

bool format_is_block_compressed(Format format) {
    return format != Format::Unknown && format != Format::R8G8B8A8Unorm && format != Format::B8G8R8A8Unorm;
}

uint32_t format_block_bytes(Format format) {
    switch (format) {
    case Format::R8G8B8A8Unorm:
    case Format::B8G8R8A8Unorm: return 4;
    case Format::BC1Unorm:
    case Format::BC4Unorm: return 8;
    case Format::BC2Unorm:
    case Format::BC3Unorm:
    case Format::BC5Unorm:
    case Format::BC7Unorm: return 16;
    case Format::Unknown: return 0;
    }
    return 0;
}

Error read(std::span<const uint8_t> file, Image& out) {
    out = Image{};
    if (file.size() < 4 || word(file, 0) != magic) return Error::NotDds;
    if (file.size() < 4 + header_size) return Error::Truncated;
    if (word(file, 4) != header_size || word(file, 76) != pixel_format_size) return Error::NotDds;
    const uint32_t flags = word(file, 8);
    const uint32_t height = word(file, 12);
    const uint32_t width = word(file, 16);
    const uint32_t mip_count = (flags & flag_mipmap_count) ? std::max(word(file, 28), 1u) : 1u;
    const uint32_t pf_flags = word(file, 80);
    const uint32_t caps2 = word(file, 112);
    if (caps2 & (caps2_cubemap | caps2_volume)) return Error::Unsupported;
    uint64_t data_offset = 4 + header_size;
    Format format = Format::Unknown;
    if ((pf_flags & pf_fourcc) && word(file, 84) == fourcc('D', 'X', '1', '0')) {
        if (file.size() < data_offset + dx10_header_size) return Error::Truncated;
        const uint32_t dxgi = word(file, data_offset);
        const uint32_t dimension = word(file, data_offset + 4);
        const uint32_t array_size = word(file, data_offset + 12);
        if (dimension != dimension_texture2d || array_size > 1) return Error::Unsupported;
        format = from_dxgi(dxgi);
        data_offset += dx10_header_size;
    } else if (pf_flags & pf_fourcc) {
        format = from_fourcc(word(file, 84));
    } else {
        format = from_masks(pf_flags, word(file, 88), word(file, 92), word(file, 96), word(file, 100), word(file, 104));
    }
    if (format == Format::Unknown) return Error::Unsupported;
    if (width == 0 || height == 0 || width > max_side || height > max_side) return Error::TooLarge;

    // A chain never has more levels than halvings down to 1 by 1.
    const uint32_t largest = std::max(width, height);
    uint32_t possible = 1;
    while ((largest >> possible) != 0) ++possible;
    const uint32_t levels = std::min(mip_count, possible);

    const bool blocks = format_is_block_compressed(format);
    const uint64_t unit = format_block_bytes(format);
    uint64_t offset = data_offset;
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t i = 0; i < levels; ++i) {
        Level level;
        level.width = w;
        level.height = h;
        const uint64_t units_across = blocks ? (uint64_t(w) + 3) / 4 : w;
        const uint64_t rows = blocks ? (uint64_t(h) + 3) / 4 : h;
        level.row_bytes = uint32_t(units_across * unit);
        level.rows = uint32_t(rows);
        level.offset = offset;
        level.size = units_across * unit * rows;
        if (offset + level.size > file.size()) return Error::Truncated;
        offset += level.size;
        out.levels.push_back(level);
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    out.format = format;
    out.width = width;
    out.height = height;
    return Error::None;
}

} // namespace dds
