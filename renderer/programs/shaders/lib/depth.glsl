// The N64's 16-bit depth word: exponent in bits 13 to 15, an 11-bit mantissa
// in bits 2 to 12 and the depth slope in bits 0 and 1, over 18-bit depth values.
#ifndef VESK_DEPTH_GLSL
#define VESK_DEPTH_GLSL

const float DepthMaxValue = 32768.0 * 8.0 - 1.0;

float Depth16ToFloat(uint word) {
    uint e = (word >> 13) & 7u;
    uint m = (word >> 2) & 0x7FFu;
    uint z = (m << (6u - min(6u, e))) + (0x40000u - (0x40000u >> e));
    return float(z) / DepthMaxValue;
}

// Leading one bits of an 18-bit value, at most 7; findMSB of 0 is -1, so an
// all-ones value counts 18 before the clamp.
uint DepthExponent(uint z) {
    int firstZero = findMSB(~z & 0x3FFFFu);
    return uint(min(17 - firstZero, 7));
}

uint FloatToDepth16(float depth) {
    uint z = uint(roundEven(depth * DepthMaxValue));
    uint e = DepthExponent(z);
    uint m = (z >> (6u - min(6u, e))) & 0x7FFu;
    return (e << 13) | (m << 2);
}

#endif
