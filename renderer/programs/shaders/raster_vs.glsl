// The raster vertex program: framebuffer pixels to clip space, the draw's
// screen placement, and primitive depth.
// VESK_SPEC_CONSTANTS: the draw's words are specialization constants.
// VESK_FLAT_COLOR: the colour is also written to the flat COLOR1.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require

#include "lib/raster_draw.glsl"

layout(location = 0) in vec4 POSITION;
layout(location = 1) in vec2 TEXCOORD;
layout(location = 2) in vec4 COLOR;

layout(location = 0) out vec2 oTexCoord;
layout(location = 1) out vec4 oColor0;
#ifdef VESK_FLAT_COLOR
layout(location = 2) flat out vec4 oColor1;
#endif

void main() {
    RenderIndices idx = instanceRenderIndices[gConstants.renderIndex];
    loadRenderParams(idx.instanceIndex);
    uint omL = RP_OML;
    uint omH = RP_OMH;
    uint flags = RP_FLAGS;

    vec4 position = POSITION;
    // Rectangles arrive in clip space already; the rest in framebuffer pixels.
    if (!flagSet(flags, FlagRectangle)) {
        vec2 resolution = FbParams.resolution;
        position.xy = (position.xy - resolution * 0.5) / vec2(resolution.x * 0.5, -resolution.y * 0.5);
        position.xyz *= position.w;
    }
    position.xy = position.xy * gConstants.screenScale + gConstants.screenOffset * position.w;
    if (cycleType(omH) != CycleCopy && flagSet(omL, 2u)) {
        position.z = instanceRDPParams[idx.instanceIndex].primDepth.x * position.w;
    }
    // Normalised device y points down in Vulkan.
    position.y = -position.y;
    gl_Position = position;
    oTexCoord = TEXCOORD;
    oColor0 = COLOR;
#ifdef VESK_FLAT_COLOR
    oColor1 = COLOR;
#endif
}
