// __sinf / __cosf: the SDK's single-precision sine and cosine, computed in
// doubles with a degree-4 odd polynomial after reducing the argument by pi.
// Every constant comes from the game's data tables.

#include <bit>
#include <cmath>

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_common/numeric.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;

namespace {

// Exponent and top mantissa bit of a float, sign excluded.
uint32_t reduced_exponent(float x) { return (std::bit_cast<uint32_t>(x) >> 22) & 0x1FF; }

// r + r^3 * P(r^2), P(t) = ((p4 t + p3) t + p2) t + p1.
double odd_polynomial(uint8_t* rdram, quellmar::GlobalArray<double, 5> table, double r) {
    const double t = r * r;
    const double p =
        ((read(rdram, table[4]) * t + read(rdram, table[3])) * t + read(rdram, table[2])) * t + read(rdram, table[1]);
    return r + (r * t) * p;
}

// Nearest integer of a double, halves away from zero, as a 32-bit integer.
int32_t nearest(double value) { return trunc_to_s32(value >= 0.0 ? value + 0.5 : value - 0.5); }

float out_of_range(uint8_t* rdram, float x, quellmar::Global<float> zero) {
    return std::isnan(x) ? read(rdram, sdk::quiet_nan) : read(rdram, zero);
}

} // namespace

extern "C" void __sinf_morvex(uint8_t* rdram, morvex_context* ctx) {
    const float x = ctx->f12.fl;
    const uint32_t e = reduced_exponent(x);
    float result;
    if (e < 0xFF) {
        // Below 2^-12 sin x is x to float precision.
        result = e >= 0xE6 ? static_cast<float>(odd_polynomial(rdram, sdk::sine_polynomial, x)) : x;
    } else if (e < 0x136) {
        const double dx = x;
        const int32_t n = nearest(dx * read(rdram, sdk::sine_inverse_pi));
        const double dn = n;
        const double r = (dx - dn * read(rdram, sdk::sine_pi_high)) - dn * read(rdram, sdk::sine_pi_low);
        result = static_cast<float>(odd_polynomial(rdram, sdk::sine_polynomial, r));
        if ((n & 1) != 0) {
            result = -result;
        }
    } else {
        result = out_of_range(rdram, x, sdk::sine_zero);
    }
    return_f32(ctx, result);
}

extern "C" void __cosf_morvex(uint8_t* rdram, morvex_context* ctx) {
    const float x = ctx->f12.fl;
    float result;
    if (reduced_exponent(x) < 0x136) {
        const double dx = std::fabs(static_cast<double>(x));
        const int32_t n = nearest(dx * read(rdram, sdk::cosine_inverse_pi) + 0.5);
        const double dn = static_cast<double>(n) - 0.5;
        const double r = (dx - dn * read(rdram, sdk::cosine_pi_high)) - dn * read(rdram, sdk::cosine_pi_low);
        result = static_cast<float>(odd_polynomial(rdram, sdk::cosine_polynomial, r));
        if ((n & 1) != 0) {
            result = -result;
        }
    } else {
        result = out_of_range(rdram, x, sdk::cosine_zero);
    }
    return_f32(ctx, result);
}
