/*
 * Picks the compiled raster program, as its SPIR-V and Metal pair, for a set of options. Vertex
 * programs vary by specialization and flat shading; pixel programs also vary by multisampling and
 * texture table mode.
 */
#include "vesk_programs/vesk_raster_programs.h"

namespace Vesk {

ShaderProgram rasterVertexProgram(bool specialized, bool flat) {
    // The dynamic vertex program serves both flat and smooth draws, so flat is not consulted here.
    if (!specialized) {
        return VESK_SHADER_PROGRAM(RasterVSDynamic);
    }
    return flat ? VESK_SHADER_PROGRAM(RasterVSSpecConstantFlat) : VESK_SHADER_PROGRAM(RasterVSSpecConstant);
}

ShaderProgram rasterPixelProgram(bool specialized, bool flat, bool multisampled, TextureTableMode mode) {
    // [bounded][specialized][flat][multisampled]; the dynamic programs always
    // take the flat colour, so their flat index is ignored.
    static const ShaderProgram programs[2][2][2][2] = {
        {{{VESK_SHADER_PROGRAM(RasterPSDynamic), VESK_SHADER_PROGRAM(RasterPSDynamicMS)},
          {VESK_SHADER_PROGRAM(RasterPSDynamic), VESK_SHADER_PROGRAM(RasterPSDynamicMS)}},
         {{VESK_SHADER_PROGRAM(RasterPSSpecConstant), VESK_SHADER_PROGRAM(RasterPSSpecConstantMS)},
          {VESK_SHADER_PROGRAM(RasterPSSpecConstantFlat), VESK_SHADER_PROGRAM(RasterPSSpecConstantFlatMS)}}},
        {{{VESK_SHADER_PROGRAM(RasterPSDynamicBounded), VESK_SHADER_PROGRAM(RasterPSDynamicMSBounded)},
          {VESK_SHADER_PROGRAM(RasterPSDynamicBounded), VESK_SHADER_PROGRAM(RasterPSDynamicMSBounded)}},
         {{VESK_SHADER_PROGRAM(RasterPSSpecConstantBounded), VESK_SHADER_PROGRAM(RasterPSSpecConstantMSBounded)},
          {VESK_SHADER_PROGRAM(RasterPSSpecConstantFlatBounded),
           VESK_SHADER_PROGRAM(RasterPSSpecConstantFlatMSBounded)}}},
    };
    // Each bool indexes as 0 or 1: a bounded, specialized, flat, single-sample draw reads
    // programs[1][1][1][0], which is RasterPSSpecConstantFlatBounded.
    return programs[mode == TextureTableMode::Bounded][specialized][flat][multisampled];
}

} // namespace Vesk
