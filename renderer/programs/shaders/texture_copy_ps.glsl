// Copies texels between targets: uv scaled and scrolled into texel units,
// unfiltered. VESK_SAMPLES (2, 4 or 8) resolves a multisampled input by the
// mean of its samples.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(push_constant) uniform TextureCopyCB {
    vec2 uvScroll;
    vec2 uvScale;
} gConstants;

#ifdef VESK_SAMPLES
layout(set = 0, binding = 1) uniform texture2DMS gInput;
#else
layout(set = 0, binding = 1) uniform texture2D gInput;
#endif

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
    ivec2 texel = ivec2(TEXCOORD0 * gConstants.uvScale + gConstants.uvScroll);
#ifdef VESK_SAMPLES
    vec4 sum = vec4(0.0);
    for (int s = 0; s < VESK_SAMPLES; s++) {
        sum += texelFetch(gInput, texel, s);
    }
    SV_TARGET = sum / float(VESK_SAMPLES);
#else
    SV_TARGET = texelFetch(gInput, texel, 0);
#endif
}
