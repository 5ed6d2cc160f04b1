// The envelope mixer's ramp arithmetic: the 16.16 factor that takes a volume
// from its start to its target over a ramp when applied once per 8 samples,
// and the estimate of where a running ramp stands.

#include "audio_library.h"
#include "game_audio/functions.h"
#include "game_common/numeric.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr double two_to_30 = 1073741824.0;

double power(double base, uint32_t exponent) {
    double result = 1.0;
    while (exponent != 0) {
        if (exponent & 1) {
            result *= base;
        }
        base *= base;
        exponent >>= 1;
    }
    return result;
}

} // namespace

// _frexpf: f12 value (double), a2 address of the exponent; f0 = the mantissa
// in [0.5, 1) with the value's sign.
extern "C" void _frexpf(uint8_t* rdram, morvex_context* ctx) {
    const double value = ctx->f12.d;
    int32_t exponent = 0;
    double a = value < 0.0 ? -value : value;
    if (value != 0.0) {
        while (a >= 1.0) {
            a *= 0.5;
            exponent++;
        }
        while (a < 0.5) {
            a *= 2.0;
            exponent--;
        }
    }
    write_u32(rdram, a2(ctx), static_cast<uint32_t>(exponent));
    ctx->f0.d = value == 0.0 ? value : (value > 0.0 ? a : -a);
}

// _ldexpf: f12 value (double), a2 n in 0..30; f0 = value x 2^n.
extern "C" void _ldexpf(uint8_t*, morvex_context* ctx) {
    const int32_t n = static_cast<int32_t>(a2(ctx));
    ctx->f0.d = n == 0 ? ctx->f12.d : ctx->f12.d * static_cast<double>(1u << (n & 31));
}

// _getRate: f16 start volume, f14 target volume (doubles), a0 ramp length in
// samples, s1 where the rate's 16-bit fraction goes; v0 = its integer part.
extern "C" void _getRate(uint8_t* rdram, morvex_context* ctx) {
    double start = ctx->f16.d;
    double target = ctx->f14.d;
    const int32_t length = static_cast<int32_t>(a0(ctx));
    const uint32_t fraction = static_cast<uint32_t>(ctx->r17);
    if (length == 0) {
        const bool rising = start <= target;
        write_u16(rdram, fraction, rising ? 0xFFFF : 0);
        return_s32(ctx, rising ? 0x7FFF : 0);
        return;
    }
    if (target < 1.0) {
        target = 1.0;
    }
    if (start <= 0.0) {
        start = 1.0;
    }
    const int32_t factor = trunc_to_s32((1.0 / length) * two_to_30);
    GuestFrame frame(ctx, 0x20);
    const uint32_t exponent = frame.local(0x18);
    ctx->f12.d = target / start;
    CallArguments(rdram, ctx).f64(ctx->f12.d).u32(exponent);
    _frexpf(rdram, ctx);
    const double mantissa = ctx->f0.d;
    const int32_t row = trunc_to_s32(mantissa * 16.0);
    const double log2 = static_cast<double>(static_cast<int32_t>(read_u32(rdram, exponent))) +
                        read(rdram, ramp_log_table[static_cast<uint32_t>(row - 8) & 7]);
    double p = 1.0;
    if (factor != 0) {
        p = power(log2 * read(rdram, ramp_log_scale) / two_to_30 + 1.0, static_cast<uint32_t>(factor));
    }
    p = p * p;
    p = p * p;
    p = p * p;
    const int16_t whole = static_cast<int16_t>(trunc_to_s32(p));
    write_u16(rdram, fraction,
              static_cast<uint16_t>(trunc_to_s32((p - static_cast<double>(whole)) * read(rdram, ramp_fraction_scale))));
    return_s32(ctx, whole);
}

// _getVol: f12 volume, a0 samples, a1 rate integer part, a2 rate fraction;
// f0 = the volume after samples >> 3 steps of the rate.
extern "C" void _getVol(uint8_t*, morvex_context* ctx) {
    const float volume = ctx->f12.fl;
    uint32_t steps = static_cast<uint32_t>(static_cast<int32_t>(a0(ctx)) >> 3);
    if (steps == 0) {
        return_f32(ctx, volume);
        return;
    }
    const int32_t rate = static_cast<int16_t>(a1(ctx));
    const uint32_t rate_fraction = a2(ctx) & 0xFFFF;
    float r = (static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(rate) << 16)) +
               static_cast<float>(rate_fraction)) *
              (1.0f / 65536.0f);
    float p = 1.0f;
    for (int squarings = 0; squarings < 32; squarings++) {
        if (steps & 1) {
            p *= r;
        }
        if (steps < 2) {
            break;
        }
        r *= r;
        steps >>= 1;
    }
    return_f32(ctx, volume * p);
}
