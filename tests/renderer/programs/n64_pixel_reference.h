#pragma once
// CPU reference of the N64 pixel and depth conversions the utility programs
// compute: packing colours into RDRAM formats with dither and coverage,
// unpacking them, the 16-bit depth word and the per-pixel random seed. Written
// from the formats' definitions, independently of the programs.

#include <array>
#include <cstdint>

namespace Vesk::test {

using Color = std::array<float, 4>;

// Halves to the even neighbour, as the programs round.
float roundEven(float value);

uint32_t floatToUINT8(float value);
uint32_t endianSwap(uint32_t value, uint32_t siz);
uint32_t initRand(uint32_t val0, uint32_t val1, uint32_t backoff);
// 0 magic square, 1 Bayer, 2 random (seed & 7), 3 none.
uint32_t ditherValue(uint32_t pattern, uint32_t x, uint32_t y, uint32_t seed);

// RGBA5551 with the coverage bit from the low three bits of the stored alpha.
uint32_t packRGBA16(const Color& color, uint32_t dither, bool usesHDR);
// The RDRAM value of a pixel before byte swapping (0 for unsupported formats).
uint32_t packPixel(const Color& color, uint32_t siz, uint32_t fmt, bool oddColumn, uint32_t dither, bool usesHDR);
Color unpackRGBA16(uint32_t value);
// The colour of an RDRAM value after byte swapping ((0, 0, 0, 0) for
// unsupported formats).
Color unpackPixel(uint32_t value, uint32_t siz, uint32_t fmt);

// A colour as an RGBA8 texel (red in the low byte), each channel clamped to 0..1.
uint32_t colorToRGBA8(const Color& color);

float depthWordToFloat(uint32_t word);
uint32_t floatToDepthWord(float depth);

} // namespace Vesk::test
