#pragma once
// The N64's 4x4 s15.16 matrix exactly as it lies in RDRAM (big-endian words read
// in host order): sixteen integer halves, then sixteen fraction halves, row by
// row, with the two halves of each 32-bit word swapped.

#include <cstdint>

#include "hlsl/matrix.h"

namespace Vesk {

struct FixedMatrix {
    int16_t integer[16];
    uint16_t fraction[16];

    float toFloat(uint32_t i, uint32_t j) const;
    hlsl::float4x4 toMatrix4x4() const;

    // ((integer << 16) | fraction) / 65536.
    static float fixedToFloat(int16_t integer, uint16_t fraction);
    // Replace one half of element (i, j) of a float matrix, as the move-word
    // commands do to a loaded matrix. i and j index the float matrix directly.
    static void modifyMatrix4x4Integer(hlsl::float4x4& m, uint32_t i, uint32_t j, int16_t value);
    static void modifyMatrix4x4Fraction(hlsl::float4x4& m, uint32_t i, uint32_t j, uint16_t value);
};

static_assert(sizeof(FixedMatrix) == 64);

} // namespace Vesk
