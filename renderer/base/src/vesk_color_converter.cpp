/*
 * Converts float colours to and from packed pixels: 5:5:5:1 RGBA in 16 bits, 8:8:8:8 RGBA in 32
 * bits, and a 16-bit depth word. Every float channel goes through floatToByte before packing.
 */
#include "vesk_base/vesk_color_converter.h"

#include <cmath>

namespace Vesk {

namespace {

// Repeats the top bits in the low ones, so 31 maps to 255 and 16 to 132.
uint32_t expand5(uint32_t c5) { return (c5 << 3) | (c5 >> 2); }

} // namespace

// A fraction must exceed 0.5 to round up, so 0.5 x 255 = 127.5 gives 127. NaN gives 0.
uint8_t ColorConverter::floatToByte(float channel) {
    float v = channel * 255.0f;
    if (std::isnan(v)) {
        return 0;
    }
    v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
    uint32_t i = uint32_t(v);
    if (std::fabs(v - float(i)) > 0.5f) {
        i++;
    }
    return uint8_t(i > 255 ? 255 : i);
}

uint16_t ColorConverter::RGBA16::toRGBA(hlsl::float4 c) {
    // Alpha keeps one bit, set by any nonzero byte: alpha 0.003 rounds to byte 1 and sets it.
    const uint32_t r = floatToByte(c.x), g = floatToByte(c.y), b = floatToByte(c.z), a = floatToByte(c.w);
    return uint16_t(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a != 0 ? 1 : 0));
}

hlsl::float4 ColorConverter::RGBA16::toRGBAF(uint16_t v) {
    return {float(expand5(v >> 11)) / 255.0f, float(expand5((v >> 6) & 31)) / 255.0f,
            float(expand5((v >> 1) & 31)) / 255.0f, (v & 1) ? 1.0f : 0.0f};
}

hlsl::float4 ColorConverter::RGBA16::toRGBCVGF(uint16_t v, bool wideCoverage) {
    hlsl::float4 c = toRGBAF(v);
    c.w = (v & 1) ? (wideCoverage ? 7.0f / 65536.0f : 7.0f / 255.0f) : 0.0f;
    return c;
}

uint32_t ColorConverter::RGBA32::toRGBA(hlsl::float4 c) {
    return (uint32_t(floatToByte(c.x)) << 24) | (uint32_t(floatToByte(c.y)) << 16) | (uint32_t(floatToByte(c.z)) << 8) |
           uint32_t(floatToByte(c.w));
}

hlsl::float4 ColorConverter::RGBA32::toRGBAF(uint32_t v) {
    return {float(v >> 24) / 255.0f, float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f,
            float(v & 255) / 255.0f};
}

float ColorConverter::D16::toF(uint16_t d) {
    const uint32_t e = d >> 13;
    const uint32_t m = (d >> 2) & 0x7FF;
    const uint32_t shift = e <= 6 ? 6 - e : 0;
    // The unsigned wrap cancels against the added constant. For d = 0xFFFF: e = 7, m = 0x7FF, z =
    // 0x7FF - 0x800 + 0x40000 = 262143, which gives 1.0. d = 0 gives 0.0.
    const uint32_t z = (m << shift) - (0x40000u >> e) + 0x40000u;
    return float(z / 262143.0);
}

} // namespace Vesk
