#pragma once
// Image files handed to the UI (PNG decoded to RGBA8, DDS read as it is) as the
// levels a texture upload copies.
#include "sorvo/render_format.h"

#include <cstdint>
#include <vector>

namespace morvexui {

struct DecodedLevel {
    uint64_t offset = 0;    // into DecodedImage::bytes
    uint32_t row_bytes = 0; // a row of texels, or of 4 by 4 blocks
    uint32_t rows = 0;
    uint32_t width = 0; // texels
    uint32_t height = 0;
};

struct DecodedImage {
    sorvo::RenderFormat format = sorvo::RenderFormat::UNKNOWN;
    uint32_t block_side = 1;  // 4 for block-compressed formats
    uint32_t block_bytes = 4; // of a texel or a block
    std::vector<uint8_t> bytes;
    std::vector<DecodedLevel> levels;
};

// Images past this many texels a side are refused.
inline constexpr uint32_t max_image_side = 16384;

// PNG (signature 89 50 4E 47) or DDS ("DDS "); false for anything else or a damaged file.
bool decode_image_file(const std::vector<char>& file, DecodedImage& out);
// Raw RGBA8 rows, 4 bytes a pixel; false when the bytes do not cover the size.
bool rgba_image(const std::vector<char>& pixels, uint32_t width, uint32_t height, DecodedImage& out);

} // namespace morvexui
