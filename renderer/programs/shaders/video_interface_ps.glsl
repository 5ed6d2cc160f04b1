// The video-interface pass: the picture area of the VI image, gamma-adjusted,
// black outside it. VESK_PIXEL_FILTER holds texel centres still and blends
// each edge between two source pixels over one output pixel.
#version 450

layout(push_constant) uniform VideoInterfaceCB {
    vec2 videoResolution;
    vec2 textureResolution;
    float gamma;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform sampler gSampler;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

void main() {
#ifdef VESK_PIXEL_FILTER
    vec2 p = TEXCOORD0 * gConstants.videoResolution;
    vec2 f = floor(p + 0.5);
    vec2 c = clamp((p - f) / fwidth(p) + f, f - 0.5, f + 0.5) / gConstants.textureResolution;
#else
    vec2 c = TEXCOORD0 / gConstants.textureResolution * gConstants.videoResolution;
#endif
    vec2 limit = gConstants.videoResolution / gConstants.textureResolution;
    vec2 halfTexel = 0.5 / gConstants.textureResolution;
    // Sampling stays half a texel inside the picture, so the sampler's border
    // never shows within it.
    vec4 colour = textureLod(sampler2D(gInput, gSampler), clamp(c, halfTexel, limit - halfTexel), 0.0);
    colour = pow(colour, vec4(gConstants.gamma));
    float inside = max(1.0 - step(limit.x, c.x) - step(limit.y, c.y), 0.0);
    SV_TARGET = vec4(colour.rgb * inside, 1.0);
}
