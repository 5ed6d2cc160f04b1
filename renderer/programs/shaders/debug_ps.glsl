// Shows one of the ray-tracing images, chosen by the visualisation mode.
#version 450
#extension GL_GOOGLE_include_directive : require

#include "lib/random.glsl"
#include "lib/raytracing_params.glsl"

layout(set = 0, binding = 25, row_major) uniform RaytracingParams {
    VESK_RAYTRACING_PARAMS_MEMBERS
} RtParams;
layout(set = 0, binding = 46, rgba32f) uniform readonly image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform readonly image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform readonly image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform readonly image2D gDiffuse;
layout(set = 0, binding = 50, r32i) uniform readonly iimage2D gInstanceId;
layout(set = 0, binding = 51, rgba32f) uniform readonly image2D gDirectLightAccum;
layout(set = 0, binding = 52, rgba32f) uniform readonly image2D gIndirectLightAccum;
layout(set = 0, binding = 53, rgba32f) uniform readonly image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform readonly image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform readonly image2D gTransparent;
layout(set = 0, binding = 56, rg32f) uniform readonly image2D gFlow;
layout(set = 0, binding = 57, r32f) uniform readonly image2D gReactiveMask;
layout(set = 0, binding = 58, r32f) uniform readonly image2D gLockMask;
layout(set = 0, binding = 60, r32f) uniform readonly image2D gDepth;
layout(set = 0, binding = 65, rgba32f) uniform readonly image2D gFilteredDirectLight;
layout(set = 0, binding = 66, rgba32f) uniform readonly image2D gFilteredIndirectLight;

layout(location = 0) in vec2 TEXCOORD0;
layout(location = 0) out vec4 SV_TARGET;

const float InverseGamma = 1.0 / 2.2;
const int MotionCellSize = 32;

vec4 gammaCorrected(vec4 value) {
    return vec4(pow(value.rgb, vec3(InverseGamma)), 1.0);
}

vec4 instanceColor(int id) {
    return id < 0 ? vec4(0.0) : vec4(randomColor(initRand(uint(id), 0u, 16u)), 1.0);
}

// Each 32 by 32 cell draws its flow as a segment from the cell's centre.
vec4 motionVector(ivec2 pixel) {
    ivec2 centre = (pixel / MotionCellSize) * MotionCellSize + MotionCellSize / 2;
    vec2 a = vec2(centre);
    vec2 ab = imageLoad(gFlow, centre).xy;
    vec2 ap = vec2(pixel) - a;
    float lengthSquared = dot(ab, ab);
    float t = lengthSquared > 0.0 ? clamp(dot(ap, ab) / lengthSquared, 0.0, 1.0) : 0.0;
    return distance(vec2(pixel), a + ab * t) <= 1.0 ? vec4(1.0) : vec4(0.0);
}

void main() {
    ivec2 p = ivec2(TEXCOORD0 * RtParams.resolution.xy);
    vec4 result = vec4(0.5, 0.5, 0.5, 1.0);
    switch (RtParams.visualizationMode) {
    case 1: result = vec4(imageLoad(gShadingPosition, p).rgb, 1.0); break;
    case 2: result = vec4((imageLoad(gShadingNormal, p).rgb + 1.0) * 0.5, 1.0); break;
    case 3: result = vec4(imageLoad(gShadingSpecular, p).rgb, 1.0); break;
    case 4: result = gammaCorrected(imageLoad(gDiffuse, p)); break;
    case 5: result = instanceColor(imageLoad(gInstanceId, p).r); break;
    case 6: result = gammaCorrected(imageLoad(gDirectLightAccum, p)); break;
    case 7: result = gammaCorrected(imageLoad(gFilteredDirectLight, p)); break;
    case 8: result = gammaCorrected(imageLoad(gIndirectLightAccum, p)); break;
    case 9: result = gammaCorrected(imageLoad(gFilteredIndirectLight, p)); break;
    case 10: result = vec4(imageLoad(gReflection, p).rgb, 1.0); break;
    case 11: result = vec4(imageLoad(gRefraction, p).rgb, 1.0); break;
    case 12: result = vec4(imageLoad(gTransparent, p).rgb, 1.0); break;
    case 13: result = motionVector(p); break;
    case 14: result = vec4(vec3(imageLoad(gReactiveMask, p).r), 1.0); break;
    case 15: result = vec4(vec3(imageLoad(gLockMask, p).r), 1.0); break;
    case 16: result = vec4(vec3(imageLoad(gDepth, p).r), 1.0); break;
    default: break;
    }
    SV_TARGET = result;
}
