/*
 * Turns PNG files, DDS files or raw RGBA buffers into a DecodedImage holding a render format, the
 * byte payload, and each level's offset, row pitch, row count and size. decode_image_file picks
 * the reader from the file's leading bytes. Each entry point first resets out, so a failure leaves
 * an empty image. PNGs are decoded to RGBA, while DDS data keeps the whole file along with the
 * reader's levels.
 */
#include "ui_image_decode.h"

#include "dds/dds.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace morvexui {

namespace {

bool decode_png(const std::vector<char>& file, DecodedImage& out) {
    // stb takes the length as an int, so larger buffers are refused.
    if (file.size() > size_t(INT_MAX)) return false;
    const auto* data = reinterpret_cast<const stbi_uc*>(file.data());
    int width = 0;
    int height = 0;
    int channels = 0;
    // A header-only probe runs first, so oversized images are rejected before any pixels are
    // decoded.
    if (!stbi_info_from_memory(data, int(file.size()), &width, &height, &channels)) return false;
    if (width <= 0 || height <= 0 || uint32_t(width) > max_image_side || uint32_t(height) > max_image_side) return false;
    // Decoding is forced to four channels whatever the file holds, so a 256x128 image gives 131072
    // bytes in 1024-byte rows.
    stbi_uc* pixels = stbi_load_from_memory(data, int(file.size()), &width, &height, &channels, 4);
    if (pixels == nullptr) return false;
    out.format = sorvo::RenderFormat::R8G8B8A8_UNORM;
    out.bytes.assign(pixels, pixels + uint64_t(width) * uint64_t(height) * 4);
    stbi_image_free(pixels);
    out.levels = {{0, uint32_t(width) * 4, uint32_t(height), uint32_t(width), uint32_t(height)}};
    return true;
}

sorvo::RenderFormat render_format(dds::Format format) {
    switch (format) {
    case dds::Format::R8G8B8A8Unorm: return sorvo::RenderFormat::R8G8B8A8_UNORM;
    case dds::Format::B8G8R8A8Unorm: return sorvo::RenderFormat::B8G8R8A8_UNORM;
    case dds::Format::BC1Unorm: return sorvo::RenderFormat::BC1_UNORM;
    case dds::Format::BC2Unorm: return sorvo::RenderFormat::BC2_UNORM;
    case dds::Format::BC3Unorm: return sorvo::RenderFormat::BC3_UNORM;
    case dds::Format::BC4Unorm: return sorvo::RenderFormat::BC4_UNORM;
    case dds::Format::BC5Unorm: return sorvo::RenderFormat::BC5_UNORM;
    case dds::Format::BC7Unorm: return sorvo::RenderFormat::BC7_UNORM;
    case dds::Format::Unknown: break;
    }
    return sorvo::RenderFormat::UNKNOWN;
}

bool read_dds(const std::vector<char>& file, DecodedImage& out) {
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    dds::Image image;
    // The UI draws the formats the reader names; others are refused.
    if (dds::read(bytes, image) != dds::Error::None || image.format == dds::Format::Unknown) return false;
    out.format = render_format(image.format);
    // Block-compressed formats are addressed in 4x4 blocks and the others per pixel.
    out.block_side = dds::format_is_block_compressed(image.format) ? 4 : 1;
    out.block_bytes = dds::format_block_bytes(image.format);
    // The whole file, header included, becomes the payload, and the reader's level offsets are
    // copied alongside it.
    out.bytes.assign(bytes.begin(), bytes.end());
    for (const dds::Level& level : image.levels) {
        out.levels.push_back({level.offset, level.row_bytes, level.rows, level.width, level.height});
    }
    return true;
}

} // namespace

bool decode_image_file(const std::vector<char>& file, DecodedImage& out) {
    out = DecodedImage{};
    static const unsigned char png_signature[4] = {0x89, 0x50, 0x4E, 0x47};
    // A PNG needs at least 8 bytes and a match on png_signature's four bytes, and a DDS needs its
    // four-byte magic; anything else is refused.
    if (file.size() >= 8 && std::memcmp(file.data(), png_signature, 4) == 0) return decode_png(file, out);
    if (file.size() >= 4 && std::memcmp(file.data(), "DDS ", 4) == 0) return read_dds(file, out);
    return false;
}

bool rgba_image(const std::vector<char>& pixels, uint32_t width, uint32_t height, DecodedImage& out) {
    out = DecodedImage{};
    // The size is checked in 64 bits: the pixels must cover width x height.
    if (width == 0 || height == 0 || width > max_image_side || height > max_image_side ||
        uint64_t(width) * height * 4 > pixels.size()) {
        return false;
    }
    out.format = sorvo::RenderFormat::R8G8B8A8_UNORM;
    // Only width x height x 4 bytes are copied, so a 2x2 image from a 20-byte buffer takes the
    // first 16.
    out.bytes.assign(pixels.begin(), pixels.begin() + std::ptrdiff_t(uint64_t(width) * height * 4));
    out.levels = {{0, width * 4, height, width, height}};
    return true;
}

} // namespace morvexui
