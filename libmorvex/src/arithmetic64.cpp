/*
 * Implements 64-bit integer and float conversion helpers that translated MIPS code calls. Each
 * helper rebuilds its operands from pairs of 32-bit context registers and computes on the host. It
 * writes the 64-bit result back as two sign-extended halves in r2 and r3. Division by zero and the
 * one signed overflow case return fixed values instead of trapping. Float results go into the f0
 * register image, and float input is read from f12.
 */
#include "morvex/arithmetic64.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "morvex_abi/context.h"

namespace {

// The high word comes from r4 and the low word from r5. Each is truncated to 32 bits before
// joining, so any sign extension the registers carry is dropped.
uint64_t first_operand(const morvex_context* ctx) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r4)) << 32) | static_cast<uint32_t>(ctx->r5);
}

uint64_t second_operand(const morvex_context* ctx) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(ctx->r6)) << 32) | static_cast<uint32_t>(ctx->r7);
}

// The high half goes to r2 and the low half to r3. For example, 0x00000001_80000000 gives r2 = 1,
// and r3 gets the sign extension of 0x80000000, a negative value.
void set_result(morvex_context* ctx, uint64_t result) {
    ctx->r2 = morvex::sign_extend_32(static_cast<uint32_t>(result >> 32));
    ctx->r3 = morvex::sign_extend_32(static_cast<uint32_t>(result));
}

// Division by zero gives a quotient of 0. The remainder below gives the dividend unchanged, so
// neither reaches a host divide by zero.
uint64_t unsigned_quotient(uint64_t x, uint64_t y) { return y == 0 ? 0 : x / y; }

uint64_t unsigned_remainder(uint64_t x, uint64_t y) { return y == 0 ? x : x % y; }

uint64_t signed_quotient(uint64_t x, uint64_t y) {
    int64_t sx = static_cast<int64_t>(x);
    int64_t sy = static_cast<int64_t>(y);
    if (sy == 0) {
        return 0;
    }
    // INT64_MIN / -1 overflows int64_t and would trap on the host. Returning x gives INT64_MIN,
    // the wrapped result.
    if (sx == std::numeric_limits<int64_t>::min() && sy == -1) {
        return x;
    }
    return static_cast<uint64_t>(sx / sy);
}

// Copies the float's bit pattern into the low word of f0 without any numeric conversion.
void set_float_result(morvex_context* ctx, float value) { std::memcpy(&ctx->f0.u32l, &value, sizeof(value)); }

} // namespace

extern "C" {

void __udivdi3_morvex(uint8_t*, morvex_context* ctx) {
    set_result(ctx, unsigned_quotient(first_operand(ctx), second_operand(ctx)));
}

void __divdi3_morvex(uint8_t*, morvex_context* ctx) {
    set_result(ctx, signed_quotient(first_operand(ctx), second_operand(ctx)));
}

void __umoddi3_morvex(uint8_t*, morvex_context* ctx) {
    set_result(ctx, unsigned_remainder(first_operand(ctx), second_operand(ctx)));
}

void __ull_div_morvex(uint8_t* rdram, morvex_context* ctx) { __udivdi3_morvex(rdram, ctx); }

void __ll_div_morvex(uint8_t* rdram, morvex_context* ctx) { __divdi3_morvex(rdram, ctx); }

void __ull_rem_morvex(uint8_t* rdram, morvex_context* ctx) { __umoddi3_morvex(rdram, ctx); }

void __ll_mul_morvex(uint8_t*, morvex_context* ctx) { set_result(ctx, first_operand(ctx) * second_operand(ctx)); }

// Only the low six bits of the second operand count, so a shift of 64 becomes a shift of 0 and
// leaves the value unchanged.
void __ull_rshift_morvex(uint8_t*, morvex_context* ctx) {
    set_result(ctx, first_operand(ctx) >> (second_operand(ctx) & 63));
}

void __ll_lshift_morvex(uint8_t*, morvex_context* ctx) {
    set_result(ctx, first_operand(ctx) << (second_operand(ctx) & 63));
}

// The conversions below round in the thread's current rounding mode, which the
// game sets through the FPU control register.
void __ull_to_d_morvex(uint8_t*, morvex_context* ctx) { ctx->f0.d = static_cast<double>(first_operand(ctx)); }

void __ull_to_f_morvex(uint8_t*, morvex_context* ctx) { set_float_result(ctx, static_cast<float>(first_operand(ctx))); }

void __ll_to_f_morvex(uint8_t*, morvex_context* ctx) {
    set_float_result(ctx, static_cast<float>(static_cast<int64_t>(first_operand(ctx))));
}

// The float is read bit for bit from the low word of f12. NaN becomes 0, and out-of-range values
// clamp to the int64_t limits.
void __f_to_ll_morvex(uint8_t*, morvex_context* ctx) {
    float value;
    std::memcpy(&value, &ctx->f12.u32l, sizeof(value));
    int64_t result;
    // 2^63 is exact as a float; anything at or beyond it (or below -2^63) saturates.
    constexpr float limit = 9223372036854775808.0f;
    if (std::isnan(value)) {
        result = 0;
    } else if (value >= limit) {
        result = std::numeric_limits<int64_t>::max();
    } else if (value < -limit) {
        result = std::numeric_limits<int64_t>::min();
    } else {
        result = static_cast<int64_t>(value);
    }
    set_result(ctx, static_cast<uint64_t>(result));
}

} // extern "C"
