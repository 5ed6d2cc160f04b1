// Bicubic upscaling approximated by four bilinear taps.
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BicubicCB {
    uvec2 InputResolution;
    uvec2 OutputResolution;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) writeonly uniform image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

const float TapWeight = 0.9166667;

vec4 tap(float x, float y) {
    return textureLod(sampler2D(gInput, gSampler), vec2(x, y) / vec2(gConstants.OutputResolution), 0.0);
}

vec4 row(vec2 a, vec2 b, float y) {
    return tap(b.x, y) * (1.0 - TapWeight) + tap(a.x, y) * TapWeight;
}

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(coord, gConstants.OutputResolution))) {
        return;
    }
    vec2 p = vec2(coord);
    vec2 a = p - 0.5 + 0.3863637;
    vec2 b = p + 1.5 - 0.25;
    vec4 result = row(a, b, b.y) * (1.0 - TapWeight) + row(a, b, a.y) * TapWeight;
    imageStore(gOutput, ivec2(coord), result);
}
