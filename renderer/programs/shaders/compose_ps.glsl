// Composes the ray-traced light images over the diffuse colour.
#version 450

layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

#define SAMPLE_AT_UV(image) texture(sampler2D(image, gSampler), TEXCOORD0)

const vec3 InverseGamma = vec3(0.4545455);

void main() {
    vec4 diffuse = SAMPLE_AT_UV(gDiffuse);
    vec3 base = pow(diffuse.rgb, InverseGamma);
    if (diffuse.a <= 1e-06) {
        SV_TARGET = vec4(base, 1.0);
    } else {
        vec3 light = SAMPLE_AT_UV(gDirectLight).rgb + SAMPLE_AT_UV(gIndirectLight).rgb;
        vec3 lit = pow(diffuse.rgb * light, InverseGamma);
        vec3 extra = SAMPLE_AT_UV(gReflection).rgb + SAMPLE_AT_UV(gRefraction).rgb + SAMPLE_AT_UV(gTransparent).rgb;
        SV_TARGET = vec4(mix(base, lit, diffuse.a) + extra, 1.0);
    }
}
