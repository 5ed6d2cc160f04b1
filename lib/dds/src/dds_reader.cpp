/*
 * Parses a DDS file's headers from a byte span and fills an Image with the pixel format and the
 * offset, size and row layout of each mip level, without copying texel data. read checks the magic
 * and header sizes, then takes the format from the DX10 header, a FourCC code or the channel
 * masks, turning each into a DXGI number. dxgi_block_bytes and dxgi_is_block_compressed then give
 * the element size the level layout is built from. named_format gives the Format enum for the few
 * formats that have a name of their own. Every failure leaves out with no levels.
 */
#include "dds/dds.h"

#include <algorithm>
#include <cstring>

namespace dds {

namespace {

constexpr uint32_t magic = 0x20534444; // "DDS "
// The size field at offset 4 must hold this value; it counts from after the magic, so without a
// DX10 header the data starts at 128.
constexpr uint32_t header_size = 124;
constexpr uint32_t pixel_format_size = 32;
constexpr uint32_t dx10_header_size = 20;

// Header flag saying the mip count at offset 28 is valid; without it the file is taken to hold one
// level.
constexpr uint32_t flag_mipmap_count = 0x20000;
constexpr uint32_t pf_alpha_pixels = 0x1;
constexpr uint32_t pf_alpha = 0x2;
constexpr uint32_t pf_fourcc = 0x4;
constexpr uint32_t pf_rgb = 0x40;
constexpr uint32_t pf_luminance = 0x20000;
constexpr uint32_t caps2_cubemap = 0x200;
constexpr uint32_t caps2_volume = 0x200000;
constexpr uint32_t dimension_texture1d = 2;
constexpr uint32_t dimension_texture2d = 3;
constexpr uint32_t misc_texturecube = 0x4;

// DXGI numbers the legacy header translates to.
constexpr uint32_t dxgi_r8g8b8a8_unorm = 28;
constexpr uint32_t dxgi_b8g8r8a8_unorm = 87;
constexpr uint32_t dxgi_b8g8r8x8_unorm = 88;

// Packs the first character into the lowest byte, so fourcc('D','X','T','1') equals what word
// reads from the bytes "DXT1" on a little-endian host.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Reads in host byte order through memcpy, so unaligned offsets are fine; the caller must already
// have checked that offset + 4 fits in the file.
uint32_t word(std::span<const uint8_t> file, size_t offset) {
    uint32_t value;
    std::memcpy(&value, file.data() + offset, 4);
    return value;
}

// FourCC codes, and the Direct3D 9 format numbers some tools store there.
uint32_t dxgi_from_fourcc(uint32_t code) {
    switch (code) {
    case fourcc('D', 'X', 'T', '1'): return 71;
    case fourcc('D', 'X', 'T', '2'):
    case fourcc('D', 'X', 'T', '3'): return 74;
    case fourcc('D', 'X', 'T', '4'):
    case fourcc('D', 'X', 'T', '5'): return 77;
    case fourcc('A', 'T', 'I', '1'):
    case fourcc('B', 'C', '4', 'U'): return 80;
    case fourcc('B', 'C', '4', 'S'): return 81;
    case fourcc('A', 'T', 'I', '2'):
    case fourcc('B', 'C', '5', 'U'): return 83;
    case fourcc('B', 'C', '5', 'S'): return 84;
    // Small numbers are compared as plain legacy format numbers, not as character codes.
    case 36: return 11;  // A16B16G16R16
    case 110: return 13; // Q16W16V16U16
    case 111: return 54; // R16F
    case 112: return 34; // G16R16F
    case 113: return 10; // A16B16G16R16F
    case 114: return 41; // R32F
    case 115: return 16; // G32R32F
    case 116: return 2;  // A32B32G32R32F
    // An unknown code gives 0, for which dxgi_block_bytes also gives 0, so read reports
    // Unsupported.
    default: return 0;
    }
}

// Bit count, then the red, green, blue and alpha masks as stored at offsets 88 to 104; the
// defaulted == compares all five fields.
struct Masks {
    uint32_t bits, r, g, b, a;
    bool operator==(const Masks&) const = default;
};

uint32_t dxgi_from_masks(uint32_t flags, const Masks& m) {
    // The alpha mask is cleared unless the alpha flag is set, so a stray mask without the flag
    // still matches the rows that have no alpha.
    const bool alpha = (flags & pf_alpha_pixels) != 0;
    if (flags & pf_rgb) {
        const Masks rgb{m.bits, m.r, m.g, m.b, alpha ? m.a : 0};
        if (rgb == Masks{32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000} || rgb == Masks{32, 0xFF, 0xFF00, 0xFF0000, 0}) {
            return dxgi_r8g8b8a8_unorm;
        }
        if (rgb == Masks{32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}) return dxgi_b8g8r8a8_unorm;
        if (rgb == Masks{32, 0xFF0000, 0xFF00, 0xFF, 0}) return dxgi_b8g8r8x8_unorm;
        if (rgb == Masks{32, 0xFFFF, 0xFFFF0000, 0, 0}) return 35;                        // R16G16_UNORM
        if (rgb == Masks{32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}) return 24;          // R10G10B10A2_UNORM
        if (rgb == Masks{16, 0xF800, 0x7E0, 0x1F, 0}) return 85;                          // B5G6R5_UNORM
        if (rgb == Masks{16, 0x7C00, 0x3E0, 0x1F, 0x8000}) return 86;                     // B5G5R5A1_UNORM
        if (rgb == Masks{16, 0xF00, 0xF0, 0xF, 0xF000}) return 115;                       // B4G4R4A4_UNORM
        return 0;
    }
    // Luminance formats are read as red-channel formats; any other layout gives 0.
    if (flags & pf_luminance) {
        if (m.bits == 8 && m.r == 0xFF && !alpha) return 61;                               // L8 as R8_UNORM
        if (m.bits == 16 && m.r == 0xFFFF && !alpha) return 56;                            // L16 as R16_UNORM
        if (m.bits == 16 && m.r == 0xFF && alpha && m.a == 0xFF00) return 49;              // A8L8 as R8G8_UNORM
        return 0;
    }
    if ((flags & pf_alpha) && m.bits == 8 && m.a == 0xFF) return 65;                       // A8_UNORM
    return 0;
}

// B8G8R8A8 and B8G8R8X8 both become B8G8R8A8Unorm, so only Image::dxgi_format tells them apart.
Format named_format(uint32_t dxgi) {
    switch (dxgi) {
    case dxgi_r8g8b8a8_unorm: return Format::R8G8B8A8Unorm;
    case dxgi_b8g8r8a8_unorm:
    case dxgi_b8g8r8x8_unorm: return Format::B8G8R8A8Unorm;
    case 71: return Format::BC1Unorm;
    case 74: return Format::BC2Unorm;
    case 77: return Format::BC3Unorm;
    case 80: return Format::BC4Unorm;
    case 83: return Format::BC5Unorm;
    case 98: return Format::BC7Unorm;
    default: return Format::Unknown;
    }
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

// Unknown gives false here, even when its DXGI number is block compressed; the dxgi_ functions
// answer for those.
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
    // The magic is checked before the length, so a short file without the magic reads as NotDds,
    // not Truncated.
    if (file.size() < 4 || word(file, 0) != magic) return Error::NotDds;
    // The whole header must be present before any field up to offset 124 is read.
    if (file.size() < 4 + header_size) return Error::Truncated;
    if (word(file, 4) != header_size || word(file, 76) != pixel_format_size) return Error::NotDds;
    const uint32_t flags = word(file, 8);
    uint32_t height = word(file, 12);
    const uint32_t width = word(file, 16);
    // A stored mip count of 0 is taken as 1.
    const uint32_t mip_count = (flags & flag_mipmap_count) ? std::max(word(file, 28), 1u) : 1u;
    const uint32_t pf_flags = word(file, 80);
    const uint32_t caps2 = word(file, 112);
    if (caps2 & (caps2_cubemap | caps2_volume)) return Error::Unsupported;
    uint64_t data_offset = 4 + header_size;
    uint32_t dxgi = 0;
    // The DX10 header exists only when the FourCC is "DX10", and it sits right after the main
    // header.
    if ((pf_flags & pf_fourcc) && word(file, 84) == fourcc('D', 'X', '1', '0')) {
        if (file.size() < data_offset + dx10_header_size) return Error::Truncated;
        dxgi = word(file, data_offset);
        const uint32_t dimension = word(file, data_offset + 4);
        const uint32_t misc = word(file, data_offset + 8);
        const uint32_t array_size = word(file, data_offset + 12);
        // A 1D texture is accepted only with a height of 0 or 1, and its height is then forced to
        // 1.
        const bool one_row = dimension == dimension_texture1d && height <= 1;
        if ((dimension != dimension_texture2d && !one_row) || (misc & misc_texturecube) || array_size > 1) {
            return Error::Unsupported;
        }
        if (one_row) height = 1;
        data_offset += dx10_header_size;
    } else if (pf_flags & pf_fourcc) {
        dxgi = dxgi_from_fourcc(word(file, 84));
    } else {
        dxgi = dxgi_from_masks(pf_flags, {word(file, 88), word(file, 92), word(file, 96), word(file, 100),
                                          word(file, 104)});
    }
    const uint64_t unit = dxgi_block_bytes(dxgi);
    // Any format without an element size is refused before the levels are laid out.
    if (unit == 0) return Error::Unsupported;
    if (width == 0 || height == 0 || width > max_side || height > max_side) return Error::TooLarge;

    // A chain never has more levels than halvings down to 1 by 1.
    const uint32_t largest = std::max(width, height);
    // Counts the halvings; for a largest side of 300, the shifts reach 0 at 300 >> 9, so possible
    // = 9 (300, 150, 75, 37, 18, 9, 4, 2, 1).
    uint32_t possible = 1;
    while ((largest >> possible) != 0) ++possible;
    // The clamp keeps a bogus mip count from pushing the loop past 1 by 1.
    const uint32_t levels = std::min(mip_count, possible);

    const bool blocks = dxgi_is_block_compressed(dxgi);
    uint64_t offset = data_offset;
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t i = 0; i < levels; ++i) {
        Level level;
        level.width = w;
        level.height = h;
        // Block formats round up to whole 4 by 4 blocks: a 5 by 5 BC1 level has 2 blocks across,
        // so 16 row bytes, 2 rows and 32 bytes.
        const uint64_t units_across = blocks ? (uint64_t(w) + 3) / 4 : w;
        const uint64_t rows = blocks ? (uint64_t(h) + 3) / 4 : h;
        // This cannot overflow: sides are at most 16384 and elements at most 16 bytes.
        level.row_bytes = uint32_t(units_across * unit);
        level.rows = uint32_t(rows);
        level.offset = offset;
        level.size = units_across * unit * rows;
        // A level that runs past the end of the file drops the levels already laid out.
        if (offset + level.size > file.size()) {
            out.levels.clear();
            return Error::Truncated;
        }
        offset += level.size;
        out.levels.push_back(level);
        // Each side halves and stays at least 1, so 16 by 4 goes to 8 by 2, then 4 by 1, then 2 by
        // 1, then 1 by 1.
        w = std::max(w / 2, 1u);
        h = std::max(h / 2, 1u);
    }
    // The format and size fields are filled in only once every level fits.
    out.format = named_format(dxgi);
    out.dxgi_format = dxgi;
    out.width = width;
    out.height = height;
    return Error::None;
}

} // namespace dds
