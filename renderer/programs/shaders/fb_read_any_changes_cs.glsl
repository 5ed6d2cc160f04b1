// Converts the RDRAM pixels of a block that differ from the previous copy and
// counts them.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/fb_read_any.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 2) uniform utextureBuffer gCurInput;
layout(set = 0, binding = 3) buffer OutputCountBuffer {
    uint gOutputCount[];
};

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (outsideResolution(coord)) {
        return;
    }
    // The input buffers cover the block only; the images the whole target.
    int bufferIndex = int(coord.y * gConstants.resolution.x + coord.x);
    ivec2 pixelCoord = ivec2(gConstants.offset + coord);
    uint newValue = texelFetch(gNewInput, bufferIndex).r;
    uint curValue = texelFetch(gCurInput, bufferIndex).r;
    if (newValue != curValue) {
        writeConvertedPixel(pixelCoord, newValue);
        imageStore(gOutputChangeBoolean, pixelCoord, uvec4(1u));
        atomicAdd(gOutputCount[0], 1u);
    } else {
        imageStore(gOutputChangeBoolean, pixelCoord, uvec4(0u));
    }
}
