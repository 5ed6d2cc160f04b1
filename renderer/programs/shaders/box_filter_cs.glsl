// Downsamples a target by an integer factor, averaging each block of texels.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform BoxFilterCB {
    ivec2 Resolution;
    ivec2 ResolutionScale;
    ivec2 Misalignment;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInput;
// Bound to colour targets (RGBA8 or RGBA16): no declared format.
layout(set = 0, binding = 2) writeonly uniform image2D gOutput;

void main() {
    // The dispatch may cover more than the output; those threads write nothing.
    ivec2 g = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(g, imageSize(gOutput)))) {
        return;
    }
    // Texel coordinates are unsigned: the misalignment only ever moves right.
    uvec2 scale = uvec2(gConstants.ResolutionScale);
    uvec2 base = uvec2(g) * scale + uvec2(gConstants.Misalignment);
    uvec2 last = uvec2(gConstants.Resolution) - 1u;
    vec4 sum = vec4(0.0);
    for (uint j = 0u; j < scale.y; j++) {
        for (uint i = 0u; i < scale.x; i++) {
            uvec2 texel = clamp(base + uvec2(i, j), uvec2(0u), last);
            sum += texelFetch(gInput, ivec2(texel), 0);
        }
    }
    imageStore(gOutput, g, sum / float(scale.x * scale.y));
}
