#pragma once
// Which built-in raster program a pipeline uses: the dynamic ubershader or the
// specialization-constant programs, with the flat shade colour, a
// multisampled background depth and the device's form of texture tables.

#include "vesk_programs/vesk_shader_program.h"
#include "vesk_programs/vesk_texture_tables.h"

namespace Vesk {

// The dynamic vertex program always writes the flat colour.
ShaderProgram rasterVertexProgram(bool specialized, bool flat);
ShaderProgram rasterPixelProgram(bool specialized, bool flat, bool multisampled, TextureTableMode mode);

} // namespace Vesk
