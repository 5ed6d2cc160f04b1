#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Copies every texel of a texture, decoded, into a buffer of RGBA8 words.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0) uniform texture2D source;
layout(set = 0, binding = 1) buffer Output {
    uint texels[];
} outputBuffer;
layout(push_constant) uniform Size {
    uint width;
    uint height;
} size;
void main() {
    uvec2 p = gl_GlobalInvocationID.xy;
    if (p.x < size.width && p.y < size.height) {
        outputBuffer.texels[p.y * size.width + p.x] = packUnorm4x8(texelFetch(source, ivec2(p), 0));
    }
}
