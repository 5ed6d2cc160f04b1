/*
 * Reads and edits matrix elements held as split 16.16 fixed point, with a signed integer half and
 * an unsigned fraction half. Edits convert the float to fixed, replace one half and convert back.
 */
#include "vesk_base/vesk_fixed_matrix.h"

#include <cmath>

namespace Vesk {

namespace {

constexpr float fixedScale = 1.0f / 65536.0f;

// m x 65536 truncated toward zero, saturating at the int32 range; NaN gives 0.
int32_t toFixed(float value) {
    const float scaled = value * 65536.0f;
    if (std::isnan(scaled)) {
        return 0;
    }
    if (scaled >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (scaled < -2147483648.0f) {
        return INT32_MIN;
    }
    return int32_t(scaled);
}

} // namespace

float FixedMatrix::fixedToFloat(int16_t integerHalf, uint16_t fractionHalf) {
    // Integer -1 with fraction 0x8000 forms 0xFFFF8000 = -32768, which is -0.5.
    const int32_t value = int32_t((uint32_t(uint16_t(integerHalf)) << 16) | fractionHalf);
    return float(value) * fixedScale;
}

float FixedMatrix::toFloat(uint32_t i, uint32_t j) const {
    // Columns swap in pairs within a row (0 with 1, 2 with 3), so element (1, 0) reads half 5.
    const uint32_t half = i * 4 + (j ^ 1);
    return fixedToFloat(integer[half], fraction[half]);
}

hlsl::float4x4 FixedMatrix::toMatrix4x4() const {
    hlsl::float4x4 m;
    for (uint32_t i = 0; i < 4; i++) {
        for (uint32_t j = 0; j < 4; j++) m[i][j] = toFloat(i, j);
    }
    return m;
}

void FixedMatrix::modifyMatrix4x4Integer(hlsl::float4x4& m, uint32_t i, uint32_t j, int16_t value) {
    // Keeps the current fraction bits: 1.25 is 0x00014000, and integer -2 makes 0xFFFE4000, which
    // is -1.75.
    const uint32_t fixed = (uint32_t(toFixed(m[i][j])) & 0xFFFFu) | (uint32_t(uint16_t(value)) << 16);
    m[i][j] = float(int32_t(fixed)) * fixedScale;
}

void FixedMatrix::modifyMatrix4x4Fraction(hlsl::float4x4& m, uint32_t i, uint32_t j, uint16_t value) {
    const uint32_t fixed = (uint32_t(toFixed(m[i][j])) & 0xFFFF0000u) | value;
    m[i][j] = float(int32_t(fixed)) * fixedScale;
}

} // namespace Vesk
