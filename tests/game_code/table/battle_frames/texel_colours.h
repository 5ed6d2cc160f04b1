#pragma once
// The colours of a texture of the cartridge's model files, texel by texel,
// and the colours a sample of it may take: the texels a bilinear filter (or
// a point sample) reaches from its texture coordinates.

#include <cstdint>
#include <optional>
#include <vector>

#include "expected_frame.h"
#include "game_test/model_file_builder.h"

namespace quellmar::test {

struct TexelPicture {
    uint32_t width = 0, height = 0;
    std::vector<Rgb> texels; // row after row
};

// Texture `texture` of the model file with the palette it names: a format-2
// file's palette blocks, or a format-1 texture's own palette.
TexelPicture texel_picture(const ModelFile& model, size_t texture);

// The colours of the texels a sample at (s, t) (in texels, texel k spanning
// k to k + 1) reaches; nothing when that lies more than a texel outside the
// texture, which no coordinate of the frame may do.
std::optional<ColourRange> texels_reached(const TexelPicture& picture, double s, double t);

} // namespace quellmar::test
