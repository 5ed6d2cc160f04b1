#pragma once
// The colours of a texture of the cartridge's model files, texel by texel.

#include <cstddef>

#include "game_test/model_file_builder.h"
#include "morvex_test/texture_filter.h"

namespace quellmar::test {

using morvex::test::TexelPicture;

// Texture `texture` of the model file with the palette it names: a format-2
// file's palette blocks, or a format-1 texture's own palette.
TexelPicture texel_picture(const ModelFile& model, size_t texture);

} // namespace quellmar::test
