// Packs a band of a colour target into the N64 pixel format of its
// framebuffer, in RDRAM byte order. The target holds each pixel as the RDP
// had it before cutting it to the image's bits, the dither of the draw that
// wrote it included: the write-back only cuts.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/fb_common.glsl"
#include "lib/formats.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

// Element views of 8, 16 or 32 bits by pixel size: no declared format.
layout(set = 0, binding = 1) writeonly uniform uimageBuffer gOutput;
layout(set = 1, binding = 0) uniform texture2D gInput;

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (outsideResolution(coord)) {
        return;
    }
    uvec2 offsetCoord = gConstants.offset + coord;
    uint dstIndex = framebufferElement(offsetCoord);
    vec4 colour = texelFetch(gInput, ivec2(offsetCoord), 0);
    bool oddColumn = (offsetCoord.x & 1u) != 0u;
    uint value = Float4ToUINT(colour, gConstants.siz, gConstants.fmt, oddColumn, 0u, gConstants.usesHDR != 0u);
    imageStore(gOutput, int(dstIndex), uvec4(EndianSwapUINT(value, gConstants.siz)));
}
