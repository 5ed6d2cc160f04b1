/*
 * Implements the reference conversions with plain integer and float arithmetic. packPixel and
 * unpackPixel dispatch on siz and fmt to the 8-bit, RGBA16 and 32-bit paths, roundEven underlies
 * every float-to-integer step, and the depth pair converts between a float in 0..1 and an
 * exponent-mantissa word over an 18-bit integer depth. None of the functions keep state between
 * calls.
 */
#include "n64_pixel_reference.h"

#include <algorithm>
#include <cmath>

namespace Vesk::test {

float roundEven(float value) {
    // The default rounding mode of the process rounds halves to even.
    return std::nearbyint(value);
}

// Clamps to 0..1 before scaling, so 1.5 gives 255 and -1 gives 0; 0.5 * 255 = 127.5 rounds to the
// even 128.
uint32_t floatToUINT8(float value) {
    return uint32_t(roundEven(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

uint32_t endianSwap(uint32_t value, uint32_t siz) {
    switch (siz) {
    case 0:
    case 1: return value;
    // siz 2 swaps the two low bytes and drops the rest, e.g. 0xF801 becomes 0x01F8; siz 0 and 1
    // pass through unchanged.
    case 2: return ((value & 0xFF) << 8) | ((value >> 8) & 0xFF);
    case 3: return __builtin_bswap32(value);
    default: return 0;
    }
}

// Runs backoff rounds that mix each word with the other and a running sum, then returns the first
// word; a backoff of 0 returns val0 unchanged.
uint32_t initRand(uint32_t val0, uint32_t val1, uint32_t backoff) {
    uint32_t v0 = val0;
    uint32_t v1 = val1;
    uint32_t sum = 0;
    for (uint32_t n = 0; n < backoff; n++) {
        sum += 0x9E3779B9u;
        v0 += ((v1 << 4) + 0xA341316Cu) ^ (v1 + sum) ^ ((v1 >> 5) + 0xC8013EA4u);
        v1 += ((v0 << 4) + 0xAD90777Du) ^ (v0 + sum) ^ ((v0 >> 5) + 0x7E95761Eu);
    }
    return v0;
}

uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t seed) {
    static const uint32_t magicSquare[16] = {0, 6, 1, 7, 4, 2, 5, 3, 3, 5, 2, 4, 7, 1, 6, 0};
    static const uint32_t bayer[16] = {0, 4, 1, 5, 4, 0, 5, 1, 3, 7, 2, 6, 7, 3, 6, 2};
    // Indexes the 4 by 4 tables by the low two bits of each coordinate, row first; e.g. x 5, y 2
    // gives 2 * 4 + 1 = 9.
    const uint32_t index = (y & 3) * 4 + (x & 3);
    switch (pattern) {
    case 0: return magicSquare[index];
    case 1: return bayer[index];
    // Only the random pattern uses the seed, keeping its low three bits, so every pattern yields a
    // value from 0 to 7.
    case 2: return seed & 7;
    default: return 0;
    }
}

uint32_t packRGBA16(const Color& color, uint32_t dither, bool usesHDR) {
    uint32_t channels[3];
    for (int i = 0; i < 3; i++) {
        // The dither is added after rounding to 8 bits and saturates at 255 before the cut to 5
        // bits, so 250 with dither 7 still gives 31.
        const uint32_t c = uint32_t(roundEven(std::clamp(color[i] * 255.0f, 0.0f, 255.0f)));
        channels[i] = std::min(c + dither, 255u) >> 3;
    }
    const float range = usesHDR ? 65535.0f : 255.0f;
    const uint32_t stored = uint32_t(roundEven(std::clamp(color[3], 0.0f, 1.0f) * range));
    // Coverage is bit 2 of the alpha as stored at the target's precision, 8-bit, or 16-bit with
    // usesHDR.
    const uint32_t coverage = (stored >> 2) & 1;
    return (channels[0] << 11) | (channels[1] << 6) | (channels[2] << 1) | coverage;
}

uint32_t packPixel(const Color& color, uint32_t siz, uint32_t fmt, bool oddColumn, uint32_t dither, bool usesHDR) {
    if (siz == 1 && (fmt == 2 || fmt == 4)) {
        // The 8-bit formats store one channel per pixel: red on even columns, green on odd ones.
        return floatToUINT8(oddColumn ? color[1] : color[0]);
    }
    if (siz == 2 && fmt == 0) {
        return packRGBA16(color, dither, usesHDR);
    }
    if (siz == 3 && fmt == 0) {
        // Red goes to the top byte and alpha to the lowest, before any byte swap.
        return (floatToUINT8(color[0]) << 24) | (floatToUINT8(color[1]) << 16) | (floatToUINT8(color[2]) << 8) |
               floatToUINT8(color[3]);
    }
    return 0;
}

Color unpackRGBA16(uint32_t value) {
    // Widens 5 bits to 8 by repeating the top bits: 31 becomes 255, 16 becomes 132.
    auto widen = [](uint32_t c) { return float((c << 3) | (c >> 2)) / 255.0f; };
    return {widen((value >> 11) & 31), widen((value >> 6) & 31), widen((value >> 1) & 31), float(value & 1)};
}

Color unpackPixel(uint32_t value, uint32_t siz, uint32_t fmt) {
    // Any 8-bit value becomes an intensity in all four channels, whatever fmt is.
    if (siz == 1) {
        const float i = float(value) / 255.0f;
        return {i, i, i, i};
    }
    if (siz == 2 && fmt == 0) {
        return unpackRGBA16(value);
    }
    if (siz == 3 && fmt == 0) {
        return {float(value >> 24) / 255.0f, float((value >> 16) & 0xFF) / 255.0f, float((value >> 8) & 0xFF) / 255.0f,
                float(value & 0xFF) / 255.0f};
    }
    return {0.0f, 0.0f, 0.0f, 0.0f};
}

uint32_t colorToRGBA8(const Color& color) {
    uint32_t packed = 0;
    for (int k = 0; k < 4; k++) {
        packed |= uint32_t(roundEven(std::clamp(color[k], 0.0f, 1.0f) * 255.0f)) << (8 * k);
    }
    return packed;
}

float depthWordToFloat(uint32_t word) {
    const uint32_t e = (word >> 13) & 7;
    const uint32_t m = (word >> 2) & 0x7FF;
    // The mantissa is shifted left by 6 minus the exponent (capped at 6), and the exponent adds
    // 0x40000 - (0x40000 >> e); e.g. e 3 and mantissa 0x333 give (0x333 << 3) + 0x38000 = 235928.
    const uint32_t z = (m << (6 - std::min(6u, e))) + (0x40000 - (0x40000 >> e));
    return float(z) / 262143.0f;
}

uint32_t floatToDepthWord(float depth) {
    const uint32_t z = uint32_t(roundEven(depth * 262143.0f));
    uint32_t e = 0;
    // The exponent counts the set bits from bit 17 downwards until the first clear one, at most 7.
    while (e < 7 && ((z >> (17 - e)) & 1) != 0) {
        e++;
    }
    // The 11 mantissa bits follow those leading ones, so lower bits are dropped: 0.9 encodes from
    // 235929 but its word decodes to 235928.
    const uint32_t m = (z >> (6 - std::min(6u, e))) & 0x7FF;
    return (e << 13) | (m << 2);
}

} // namespace Vesk::test
