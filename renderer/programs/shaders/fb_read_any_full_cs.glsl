// Converts and marks every RDRAM pixel of a block.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/fb_read_any.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (outsideResolution(coord)) {
        return;
    }
    // Every pixel counts as changed, so a draw of the change covers them all.
    int bufferIndex = int(coord.y * gConstants.resolution.x + coord.x);
    ivec2 pixelCoord = ivec2(gConstants.offset + coord);
    writeConvertedPixel(pixelCoord, texelFetch(gNewInput, bufferIndex).r);
    imageStore(gOutputChangeBoolean, pixelCoord, uvec4(1u));
}
