// Motion blur along the flow, then exposure and tone mapping against the
// adapted luminance.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/raytracing_params.glsl"

layout(set = 0, binding = 0, row_major) uniform RaytracingParams {
    VESK_RAYTRACING_PARAMS_MEMBERS
} RtParams;
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2) uniform texture2D gFlow;
layout(set = 0, binding = 3) uniform texture2D gLumaAvg;
layout(set = 0, binding = 4) uniform sampler gSampler;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

vec4 blurredColor(vec2 uv) {
    vec4 colour = vec4(texture(sampler2D(gInput, gSampler), uv).rgb, 1.0);
    float strength = RtParams.motionBlurStrength;
    uint samples = RtParams.motionBlurSamples;
    if (strength > 0.0 && samples > 0u) {
        vec2 flow = texture(sampler2D(gFlow, gSampler), uv).xy / RtParams.resolution.xy;
        if (length(flow) > 1e-06) {
            vec3 sum = vec3(0.0);
            for (uint k = 0u; k < samples; k++) {
                vec2 at = clamp(uv - flow * strength * 0.5 + flow * float(k) * strength / float(samples), 0.0, 1.0);
                sum += texture(sampler2D(gInput, gSampler), at).rgb;
            }
            colour = vec4(sum / float(samples), 1.0);
        }
    }
    return colour;
}

void main() {
    vec4 c = max(blurredColor(TEXCOORD0), vec4(0.0));
    float luminance = texelFetch(gLumaAvg, ivec2(0, 0), 0).r;
    vec3 rgb = (c.rgb * RtParams.tonemapExposure / luminance - RtParams.tonemapBlack) /
               (RtParams.tonemapWhite - RtParams.tonemapBlack);
    SV_TARGET = clamp(vec4(rgb, c.a), 0.0, 1.0);
}
