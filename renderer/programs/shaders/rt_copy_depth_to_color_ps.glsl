// Reads a depth target's values as N64 depth words and unpacks them as
// RGBA5551 colours. VESK_SAMPLES (2, 4 or 8) takes the smallest depth of a
// multisampled pixel first.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/depth.glsl"
#include "lib/formats.glsl"

#ifdef VESK_SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
#ifdef VESK_SAMPLES
    float depth = 1.0;
    for (int s = 0; s < VESK_SAMPLES; s++) {
        depth = min(depth, texelFetch(gInput, pixel, s).r);
    }
#else
    float depth = texelFetch(gInput, pixel, 0).r;
#endif
    SV_TARGET = RGBA16ToFloat4(FloatToDepth16(depth));
}
