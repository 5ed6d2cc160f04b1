#include "texel_colours.h"

#include "frame_image.h"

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

} // namespace quellmar::test
