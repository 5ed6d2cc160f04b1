// N64 pixel formats: packing and unpacking between RDRAM words and colours.
// Channels are normalised by 255 on the float side.
#ifndef VESK_FORMATS_GLSL
#define VESK_FORMATS_GLSL

// RDRAM images reach the programs in N64 (big-endian) byte order.
uint EndianSwapUINT16(uint value) {
    return ((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu);
}

uint EndianSwapUINT32(uint value) {
    return (value << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) | (value >> 24);
}

uint EndianSwapUINT(uint value, uint siz) {
    uint swapped = 0u;
    if (siz <= 1u) {
        swapped = value;
    } else if (siz == 2u) {
        swapped = EndianSwapUINT16(value);
    } else if (siz == 3u) {
        swapped = EndianSwapUINT32(value);
    }
    return swapped;
}

// A 5-bit channel widens to 8 bits by repeating its top bits.
float Channel5ToFloat(uint c) {
    return float((c << 3) | (c >> 2)) / 255.0;
}

vec4 RGBA16ToFloat4(uint value) {
    return vec4(Channel5ToFloat((value >> 11) & 31u), Channel5ToFloat((value >> 6) & 31u),
                Channel5ToFloat((value >> 1) & 31u), float(value & 1u));
}

vec4 RGBA32ToFloat4(uint value) {
    return vec4(float(value >> 24), float((value >> 16) & 0xFFu), float((value >> 8) & 0xFFu), float(value & 0xFFu)) /
           255.0;
}

vec4 IA88ToFloat4(uint value) {
    float i = float((value >> 8) & 0xFFu) / 255.0;
    return vec4(i, i, i, float(value & 0xFFu) / 255.0);
}

vec4 IA44ToFloat4(uint value) {
    uint i = (value >> 4) & 15u;
    uint a = value & 15u;
    return vec4(vec3(float((i << 4) | i)), float((a << 4) | a)) / 255.0;
}

vec4 IA31ToFloat4(uint nibble) {
    uint i = nibble & 14u;
    float intensity = float((i << 4) | (i << 1) | (i >> 2)) / 255.0;
    return vec4(intensity, intensity, intensity, float(nibble & 1u));
}

vec4 I4ToFloat4(uint nibble) {
    return vec4(float((nibble << 4) | nibble) / 255.0);
}

vec4 I8ToFloat4(uint value) {
    return vec4(float(value) / 255.0);
}

uint FloatToUINT8(float value) {
    return uint(roundEven(clamp(value, 0.0, 1.0) * 255.0));
}

uint Float4ToRGBA32(vec4 colour) {
    return (FloatToUINT8(colour.r) << 24) | (FloatToUINT8(colour.g) << 16) | (FloatToUINT8(colour.b) << 8) |
           FloatToUINT8(colour.a);
}

// The low three bits of the stored alpha carry the N64 pixel coverage; the
// RGBA5551 coverage bit is set for counts 4 to 7.
uint CoverageBit(float alpha, bool usesHDR) {
    float range = usesHDR ? 65535.0 : 255.0;
    uint stored = uint(roundEven(clamp(alpha, 0.0, 1.0) * range));
    return (stored >> 2) & 1u;
}

uint Float4ToRGBA16(vec4 colour, uint dither, bool usesHDR) {
    uvec3 c = uvec3(roundEven(clamp(colour.rgb * 255.0, 0.0, 255.0)));
    c = min(c + uvec3(dither), uvec3(255u)) >> 3;
    return (c.r << 11) | (c.g << 6) | (c.b << 1) | CoverageBit(colour.a, usesHDR);
}

uint Float4ToUINT(vec4 colour, uint siz, uint fmt, bool oddColumn, uint dither, bool usesHDR) {
    uint value = 0u;
    if (siz == 1u && (fmt == 2u || fmt == 4u)) {
        value = FloatToUINT8(oddColumn ? colour.g : colour.r);
    } else if (siz == 2u && fmt == 0u) {
        value = Float4ToRGBA16(colour, dither, usesHDR);
    } else if (siz == 3u && fmt == 0u) {
        value = Float4ToRGBA32(colour);
    }
    return value;
}

vec4 UINTToFloat4(uint value, uint siz, uint fmt) {
    vec4 colour = vec4(0.0);
    if (siz == 1u) {
        colour = I8ToFloat4(value);
    } else if (siz == 2u && fmt == 0u) {
        colour = RGBA16ToFloat4(value);
    } else if (siz == 3u && fmt == 0u) {
        colour = RGBA32ToFloat4(value);
    }
    return colour;
}

#endif
