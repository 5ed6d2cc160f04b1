#pragma once
// The commands that load a model batch's colour-indexed texture and its
// palette into TMEM and set the drawing tile (clamped, palette 0), shared by
// the Turbo3D objects of model instances and the display lists of kmd models.

#include <cstdint>

#include "command_writer.h"

namespace quellmar::models {

struct TextureLoad {
    uint32_t asset;   // the model asset: its palette blocks (format 2) hold the texture's palettes
    uint32_t texture; // the batch's model_texture
    bool skip_palette;
    // Turbo3D objects draw palette colour 0 transparent: its alpha bit is
    // cleared in the asset's palette before it is loaded.
    bool transparent_colour_0;
};

void emit_texture_load(uint8_t* rdram, CommandWriter& list, const TextureLoad& load);

} // namespace quellmar::models
