// Decodes a tile of the emulated TMEM image into RGBA texels.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#define VESK_TMEM_FETCH(table, address) texelFetch(TMEM, int(address), 0).r
layout(set = 0, binding = 1) uniform utexture1D TMEM;
#include "lib/tmem.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureDecodeCB {
    uvec2 Resolution;
    uint fmt;
    uint siz;
    uint address;
    uint stride;
    uint tlut;
    uint palette;
} gConstants;

// Bound to RGBA8 textures: no declared format.
layout(set = 0, binding = 2) writeonly uniform image2D RGBA32;

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(coord, gConstants.Resolution))) {
        return;
    }
    TMEMTile tile = TMEMTile(gConstants.fmt, gConstants.siz, gConstants.address, gConstants.stride, gConstants.tlut,
                             gConstants.palette);
    imageStore(RGBA32, ivec2(coord), DecodeTMEM(0u, tile, coord));
}
