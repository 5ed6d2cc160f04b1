#pragma once
// Conversions between the N64's packed pixel formats and float colours (r, g,
// b, a in 0..1).

#include <cstdint>

#include "hlsl/vector.h"

namespace Vesk {

struct ColorConverter {
    // Float channel to 8 bits: x 255, clamped, truncated, and raised by one only
    // when the dropped fraction is above one half; NaN gives 0.
    static uint8_t floatToByte(float channel);

    struct RGBA16 {
        static uint16_t toRGBA(hlsl::float4 color);
        static hlsl::float4 toRGBAF(uint16_t value);
        // Alpha holds full coverage (7) on the target's scale: 7/255 for 8-bit
        // targets, 7/65536 for wide ones.
        static hlsl::float4 toRGBCVGF(uint16_t value, bool wideCoverage);
    };

    struct RGBA32 {
        static uint32_t toRGBA(hlsl::float4 color);
        static hlsl::float4 toRGBAF(uint32_t value);
    };

    struct D16 {
        // The N64's 14-bit floating depth decompressed to 18 bits, over 262143.
        static float toF(uint16_t depth);
    };
};

} // namespace Vesk
