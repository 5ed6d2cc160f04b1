// Reads a target as if its RDRAM bytes were drawn in another pixel format.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "lib/dither.glsl"
#include "lib/formats.glsl"
#include "lib/random.glsl"

#define VESK_TMEM_FETCH(table, address) texelFetch(gInputTLUT, int(address), 0).r
layout(set = 0, binding = 2) uniform utexture1D gInputTLUT;
#include "lib/tmem.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(push_constant) uniform FbReinterpretCB {
    uvec2 resolution;
    float sampleScale;
    uint srcSiz;
    uint srcFmt;
    uint dstSiz;
    uint dstFmt;
    uint tlutFormat;
    uint ditherPattern;
    uint ditherRandomSeed;
    uvec2 ditherOffset;
    uint usesHDR;
} gConstants;

layout(set = 0, binding = 1) uniform texture2D gInputColor;
// Bound to colour targets (RGBA8 or RGBA16): no declared format.
layout(set = 0, binding = 3) writeonly uniform image2D gOutput;

// The byte an 8-bit pixel holds in a target that stores two of them per texel.
uint packedByte(vec4 colour, uint srcX) {
    return FloatToUINT8((srcX & 1u) != 0u ? colour.g : colour.r);
}

vec4 paletteLookup(vec4 colour, uvec2 src, uint x) {
    uvec2 ditherCoord = src + gConstants.ditherOffset;
    uint seed = initRand(gConstants.ditherRandomSeed, ditherCoord.y * gConstants.resolution.x + ditherCoord.x, 16u);
    uint dither = DitherPatternValue(gConstants.ditherPattern, ditherCoord, seed);
    uint word = Float4ToRGBA16(colour, dither, gConstants.usesHDR != 0u);
    uint index = (word >> (8u * (1u - (x & 1u)))) & 0xFFu;
    // The block carries the palette type plus one, so that 0 means none.
    return TMEMPaletteColor(0u, TMEMUpperHalf + index * 8u, gConstants.tlutFormat - 1u);
}

vec4 tenBitIntensityAlpha(vec4 colour) {
    uvec4 c = uvec4(roundEven(clamp(colour * 1023.0, 0.0, 1023.0)));
    uint word = (c.r << 22) | (c.g << 12) | (c.b << 2) | (c.a > 0u ? 3u : 0u);
    float intensity = float(word >> 16) / 65535.0;
    return vec4(intensity, intensity, intensity, float(word & 0xFFFFu) / 65535.0);
}

void main() {
    uvec2 coord = gl_GlobalInvocationID.xy;
    if (any(greaterThanEqual(coord, gConstants.resolution))) {
        return;
    }
    uvec2 src = uvec2(uint(floor(float(coord.x) * gConstants.sampleScale)), coord.y);
    vec4 colour = texelFetch(gInputColor, ivec2(src), 0);
    vec4 result = colour;
    if (gConstants.srcFmt == 0u && gConstants.srcSiz == 2u && gConstants.dstSiz == 1u && gConstants.tlutFormat > 0u) {
        result = paletteLookup(colour, src, coord.x);
    } else if (gConstants.srcSiz == 1u && (gConstants.dstFmt == 2u || gConstants.dstFmt == 4u) &&
               gConstants.dstSiz == 1u) {
        result = I8ToFloat4(packedByte(colour, src.x));
    } else if (gConstants.srcSiz == 1u && gConstants.dstFmt == 3u && gConstants.dstSiz == 1u) {
        result = IA44ToFloat4(packedByte(colour, src.x));
    } else if (gConstants.srcFmt == 0u && gConstants.srcSiz == 2u && gConstants.dstFmt == 3u &&
               gConstants.dstSiz == 2u) {
        result = tenBitIntensityAlpha(colour);
    }
    imageStore(gOutput, ivec2(coord), result);
}
