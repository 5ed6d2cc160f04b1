#include "texel_colours.h"

#include <algorithm>
#include <cmath>

namespace quellmar::test {

namespace {

// Colour `index` of palette `palette` of a format-2 file: the file's first
// colours, then its filler pattern (see write_model_file).
uint16_t block_colour(const std::vector<uint16_t>& colours, uint16_t pattern, uint32_t palette_colours,
                      uint32_t palette, uint32_t index) {
    const uint32_t entry = palette * palette_colours + index;
    return entry < colours.size() ? colours[entry] : static_cast<uint16_t>(pattern + 2 * entry + 1);
}

} // namespace

TexelPicture texel_picture(const ModelFile& model, size_t texture) {
    const FileTexture& file = model.textures.at(texture);
    const bool four_bit = file.kind == 4;
    TexelPicture picture{file.width, file.height, {}};
    const uint32_t count = file.width * file.height;
    picture.texels.reserve(count);
    for (uint32_t i = 0; i < count; i++) {
        // Two 4-bit texels a byte, the first in the high nibble.
        const uint32_t byte = four_bit ? i / 2 : i;
        const uint8_t value = byte < file.texels.size() ? file.texels[byte] : 0;
        const uint32_t index = four_bit ? (i % 2 == 0 ? value >> 4 : value & 0xF) : value;
        uint16_t colour = 0;
        if (model.format == 2) {
            colour = four_bit ? block_colour(model.colours_4bit, 0x1000, 16, file.palette, index)
                              : block_colour(model.colours_8bit, 0x2000, 256, file.palette, index);
        } else if (index < file.palettes.size()) {
            colour = file.palettes[index];
        }
        picture.texels.push_back(rgb_of_rgba16(colour));
    }
    return picture;
}

std::optional<ColourRange> texels_reached(const TexelPicture& picture, double s, double t) {
    const auto width = static_cast<double>(picture.width), height = static_cast<double>(picture.height);
    if (picture.texels.empty() || s < -1 || t < -1 || s > width + 1 || t > height + 1) return std::nullopt;
    // The texels a bilinear filter reaches whether it takes texel centres at
    // their middles or at their corners (the point sample's among them); at
    // the texture's edge they are held inside it.
    const int s0 = static_cast<int>(std::floor(s - 0.5)), t0 = static_cast<int>(std::floor(t - 0.5));
    const int s1 = static_cast<int>(std::floor(s)) + 1, t1 = static_cast<int>(std::floor(t)) + 1;
    std::optional<ColourRange> range;
    for (int ty = t0; ty <= t1; ty++) {
        for (int sx = s0; sx <= s1; sx++) {
            const int x = std::clamp(sx, 0, static_cast<int>(picture.width) - 1);
            const int y = std::clamp(ty, 0, static_cast<int>(picture.height) - 1);
            const ColourRange texel = ColourRange::of(picture.texels[size_t(y) * picture.width + size_t(x)]);
            if (range) {
                range->widen(texel);
            } else {
                range = texel;
            }
        }
    }
    return range;
}

} // namespace quellmar::test
