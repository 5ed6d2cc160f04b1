// Reads a colour target's RGBA5551 pixels as N64 depth words (the two share
// one 16-bit layout). VESK_SAMPLES (2, 4 or 8) keeps the smallest depth of a
// multisampled pixel.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/depth.glsl"
#include "lib/formats.glsl"

layout(push_constant) uniform RenderTargetCopyCB {
    uint usesHDR;
} gConstants;

#ifdef VESK_SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) out vec4 SV_TARGET;

float depthOf(vec4 colour) {
    return Depth16ToFloat(Float4ToRGBA16(colour, 0u, gConstants.usesHDR != 0u));
}

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef VESK_SAMPLES
    float depth = 1.0;
    for (int s = 0; s < VESK_SAMPLES; s++) {
        depth = min(depth, depthOf(texelFetch(gInput, pixel, s)));
    }
#else
    float depth = depthOf(texelFetch(gInput, pixel, 0));
#endif
    gl_FragDepth = depth;
    SV_TARGET = vec4(0.0);
}
