// Converting RDRAM pixels into the renderer's colour and depth images: shared
// by the programs that read a framebuffer whole or only where it changed.
#ifndef VESK_FB_READ_ANY_GLSL
#define VESK_FB_READ_ANY_GLSL

#include "depth.glsl"
#include "fb_common.glsl"
#include "formats.glsl"

const uint FormatDepth = 5u;

layout(set = 0, binding = 1) uniform utextureBuffer gNewInput;
// Bound to colour targets (RGBA8 or RGBA16) and an R8_UINT change mask, so
// the two are written without a declared format.
layout(set = 1, binding = 0) writeonly uniform image2D gOutputChangeColor;
layout(set = 1, binding = 1, r32f) writeonly uniform image2D gOutputChangeDepth;
layout(set = 1, binding = 2) writeonly uniform uimage2D gOutputChangeBoolean;

void writeConvertedPixel(ivec2 pixelCoord, uint value) {
    uint v = EndianSwapUINT(value, gConstants.siz);
    if (gConstants.fmt == FormatDepth) {
        imageStore(gOutputChangeDepth, pixelCoord, vec4(Depth16ToFloat(v)));
    } else {
        imageStore(gOutputChangeColor, pixelCoord, UINTToFloat4(v, gConstants.siz, gConstants.fmt));
    }
}

#endif
