#pragma once
// The colours of a texture of the cartridge's model files, texel by texel.

#include <cstddef>

#include "game_test/model_file_builder.h"
#include "texture_filter.h"

namespace quellmar::test {

// The slack of a textured shape's colours in the colour image: a filtered
// colour is an eight-bit mix, which the renderer's dither raises by up to 7
// before the cut to five bits, which then read back with their top three
// bits repeated (up to 7 more); or the cut takes up to 7 off.
inline constexpr int filtered = 14;

// Texture `texture` of the model file with the palette it names: a format-2
// file's palette blocks, or a format-1 texture's own palette.
TexelPicture texel_picture(const ModelFile& model, size_t texture);

} // namespace quellmar::test
