// Encodes a band of a depth target as N64 depth words in RDRAM byte order.
// VESK_MULTISAMPLED reads sample 0 of a multisampled target.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/depth.glsl"
#include "lib/fb_common.glsl"
#include "lib/formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1) writeonly uniform uimageBuffer gOutput;
#ifdef VESK_MULTISAMPLED
layout(set = 1, binding = 0) uniform texture2DMS gInput;
#else
layout(set = 1, binding = 0) uniform texture2D gInput;
#endif

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (outsideResolution(coord)) {
        return;
    }
    uvec2 offsetCoord = gConstants.offset + coord;
    uint dstIndex = framebufferElement(offsetCoord);
    float depth = texelFetch(gInput, ivec2(offsetCoord), 0).r;
    uint word = FloatToDepth16(clamp(depth, 0.0, 1.0));
    imageStore(gOutput, int(dstIndex), uvec4(EndianSwapUINT16(word)));
}
