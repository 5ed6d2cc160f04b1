#pragma once
// Arithmetic with the results the N64 gives where C++ leaves them undefined or
// implementation-defined: float-to-integer truncation of NaN, infinities and
// out-of-range values, the VR4300's quotient and remainder for a zero divisor
// and for INT_MIN / -1, and explicit 8- and 16-bit wraps.

#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace quellmar {

// TRUNC.W.S / TRUNC.W.D: toward zero; NaN, infinities and results outside the
// 32-bit range give the FPU's default result 0x7FFFFFFF.
template <typename F>
constexpr int32_t trunc_to_s32(F value) {
    static_assert(std::is_floating_point_v<F>);
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(value);
}

// TRUNC.L.S / TRUNC.L.D: the same rule with the 64-bit default 0x7FFFFFFFFFFFFFFF.
template <typename F>
constexpr int64_t trunc_to_s64(F value) {
    static_assert(std::is_floating_point_v<F>);
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0)) {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(value);
}

// The game's rounding: add 0.5 with the value's sign in the value's own
// precision, then truncate. (So 0.49999997f rounds to 1, as the float sum does.)
template <typename F>
constexpr int32_t round_half_away_s32(F value) {
    static_assert(std::is_floating_point_v<F>);
    return trunc_to_s32(value >= F(0) ? value + F(0.5) : value - F(0.5));
}

template <typename T>
struct Division {
    T quotient;  // LO
    T remainder; // HI
};

// DIV: a zero divisor leaves LO = -1 (dividend >= 0) or 1 (dividend < 0) and
// HI = the dividend; INT32_MIN / -1 gives INT32_MIN remainder 0.
constexpr Division<int32_t> divide_s32(int32_t dividend, int32_t divisor) {
    if (divisor == 0) {
        return {dividend < 0 ? 1 : -1, dividend};
    }
    if (dividend == std::numeric_limits<int32_t>::min() && divisor == -1) {
        return {dividend, 0};
    }
    return {dividend / divisor, dividend % divisor};
}

// DIVU: a zero divisor leaves LO = 0xFFFFFFFF and HI = the dividend.
constexpr Division<uint32_t> divide_u32(uint32_t dividend, uint32_t divisor) {
    if (divisor == 0) {
        return {0xFFFFFFFFu, dividend};
    }
    return {dividend / divisor, dividend % divisor};
}

// Stores of narrow values keep the low bits; loads of them extend by type.
template <typename I>
constexpr uint8_t wrap_u8(I value) {
    return static_cast<uint8_t>(static_cast<std::make_unsigned_t<I>>(value));
}
template <typename I>
constexpr int8_t wrap_s8(I value) {
    return static_cast<int8_t>(wrap_u8(value));
}
template <typename I>
constexpr uint16_t wrap_u16(I value) {
    return static_cast<uint16_t>(static_cast<std::make_unsigned_t<I>>(value));
}
template <typename I>
constexpr int16_t wrap_s16(I value) {
    return static_cast<int16_t>(wrap_u16(value));
}

constexpr uint32_t bits_of(float value) { return std::bit_cast<uint32_t>(value); }
constexpr float float_of(uint32_t bits) { return std::bit_cast<float>(bits); }

} // namespace quellmar
