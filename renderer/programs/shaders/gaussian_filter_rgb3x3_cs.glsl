// A 3 by 3 Gaussian blur from three bilinear taps and one texel, with weights
// renormalised at the image's edges and corners.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform TextureCB {
    uvec2 TextureSize;
    vec2 TexelSize;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 2, rgba32f) writeonly uniform image2D gOutput;
layout(set = 0, binding = 3) uniform sampler gSampler;

vec4 filteredTap(vec2 texel) {
    return textureLod(sampler2D(gInput, gSampler), texel * gConstants.TexelSize, 0.0);
}

vec4 tapWeights(uvec2 g) {
    uint right = gConstants.TextureSize.x - 1u;
    uint bottom = gConstants.TextureSize.y - 1u;
    bool left = g.x == 0u;
    bool top = g.y == 0u;
    bool atRight = g.x == right;
    bool atBottom = g.y == bottom;
    vec4 weights = vec4(0.519827, 0.201164, 0.201164, 0.077847);
    if (left && top) {
        weights = vec4(0.3757904, 0.237227, 0.237227, 0.1497556);
    } else if (atRight && top) {
        weights = vec4(0.6130174, 0.0, 0.3869826, 0.0);
    } else if (left && atBottom) {
        weights = vec4(0.6130174, 0.3869826, 0.0, 0.0);
    } else if (atRight && atBottom) {
        weights = vec4(1.0, 0.0, 0.0, 0.0);
    } else if (left) {
        weights = vec4(0.4419792, 0.2790104, 0.1710382, 0.1079722);
    } else if (atRight) {
        weights = vec4(0.7209896, 0.0, 0.2790104, 0.0);
    } else if (top) {
        weights = vec4(0.4419792, 0.1710382, 0.2790104, 0.1079722);
    } else if (atBottom) {
        weights = vec4(0.7209896, 0.2790104, 0.0, 0.0);
    }
    return weights;
}

void main() {
    ivec2 g = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(g, imageSize(gOutput)))) {
        return;
    }
    vec2 p = vec2(g);
    vec4 tap0 = filteredTap(p + vec2(0.1130175, 0.1130175));
    vec4 tap1 = filteredTap(p + vec2(1.5, 0.1130172));
    vec4 tap2 = filteredTap(p + vec2(0.1130172, 1.5));
    // The diagonal texel has weight 0 on the last row and column; the fetch
    // stays inside the image there instead of reading past it.
    ivec2 last = ivec2(gConstants.TextureSize) - 1;
    vec4 tap3 = texelFetch(gInput, min(g + ivec2(1, 1), last), 0);
    vec4 w = tapWeights(uvec2(g));
    imageStore(gOutput, g, tap0 * w.x + tap1 * w.y + tap2 * w.z + tap3 * w.w);
}
