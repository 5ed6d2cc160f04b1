// The game's 12-bit angles: table cosine (float and × 4096), the table
// arctangent of a direction, the signed difference of two angles, and the
// small integer helpers that sit beside them.

#include "angle_tables.h"
#include "game_common/call.h"
#include "integer_math.h"
#include "game_common/numeric.h"
#include "game_common/trap.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr int32_t quarter = 1024;
constexpr int32_t half = 2048;
constexpr int32_t turn = 4096;
// Both quotients of the arctangent lie in 0..128 (|value| / length × 128).
constexpr int32_t atan_steps = 128;

float sqrt_game(uint8_t* rdram, morvex_context* ctx, float value) {
    CallArguments(rdram, ctx).f32(value);
    sqrtf_morvex(rdram, ctx);
    return result_f32(ctx);
}

// The table's angle whose tangent is a / b, for a <= b (a packed triangle).
int32_t atan_entry(uint8_t* rdram, int32_t a, int32_t b) {
    const int32_t index = (atan_steps + 1) * a + b - a * (a + 1) / 2;
    return read_s16(rdram, atan_table.address + 2 * static_cast<uint32_t>(index));
}

} // namespace

float quellmar::models::table_cosine(uint8_t* rdram, int32_t angle) {
    const int32_t b = angle & (turn - 1);
    auto entry = [&](int32_t i) { return read(rdram, cos_table[static_cast<uint32_t>(i)]); };
    if (b < quarter) return entry(b);
    if (b < half) return -entry(half - b);
    if (b < half + quarter) return -entry(b - half);
    return entry(turn - b);
}

int32_t quellmar::models::fixed_cosine(uint8_t* rdram, int32_t angle) {
    return trunc_to_s32(static_cast<double>(table_cosine(rdram, angle)) * 4096.0);
}

int32_t quellmar::models::direction_angle(uint8_t* rdram, morvex_context* ctx, int32_t x, int32_t z) {
    if (x == 0 && z == 0) {
        return 0;
    }
    // 32-bit products and sum, as the game forms them.
    const uint32_t squares =
        static_cast<uint32_t>(x) * static_cast<uint32_t>(x) + static_cast<uint32_t>(z) * static_cast<uint32_t>(z);
    const float root = sqrt_game(rdram, ctx, static_cast<float>(static_cast<int32_t>(squares)));
    const int32_t length = trunc_to_s32(static_cast<double>(root) + 0.5);
    trap_on_zero_divisor(static_cast<uint32_t>(length), address_of::func_80012518);
    const int32_t zq = divide_s32(static_cast<int32_t>(magnitude(z) << 16), length).quotient >> 9;
    const int32_t xq = divide_s32(static_cast<int32_t>(magnitude(x) << 16), length).quotient >> 9;
    const int32_t m = zq < xq ? quarter - atan_entry(rdram, zq, xq) : atan_entry(rdram, xq, zq);
    if (z >= 0) {
        return x >= 0 ? m : -m;
    }
    return x >= 0 ? half - m : m - half;
}

int16_t quellmar::models::signed_angle_difference(int32_t a, int32_t b) {
    int16_t d = wrap_s16((a & (turn - 1)) - (b & (turn - 1)));
    if (d > half) d = wrap_s16(d - turn);
    if (d < -half) d = wrap_s16(d + turn);
    return d;
}

// func_80012978(angle) -> f0 cos(angle).
extern "C" void func_80012978(uint8_t* rdram, morvex_context* ctx) {
    return_f32(ctx, table_cosine(rdram, static_cast<int32_t>(a0(ctx))));
}

// func_80012854(angle) -> cos(angle) × 4096, truncated.
extern "C" void func_80012854(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, fixed_cosine(rdram, static_cast<int32_t>(a0(ctx))));
}

// func_80012518(x, z) -> the direction of (x, z), from +z towards +x.
extern "C" void func_80012518(uint8_t* rdram, morvex_context* ctx) {
    const int32_t x = static_cast<int32_t>(a0(ctx));
    const int32_t z = static_cast<int32_t>(a1(ctx));
    return_s32(ctx, direction_angle(rdram, ctx, x, z));
}

// angle_diff(a, b) -> a − b wrapped to −2048..2048.
extern "C" void angle_diff(uint8_t*, morvex_context* ctx) {
    return_s32(ctx, signed_angle_difference(static_cast<int32_t>(a0(ctx)), static_cast<int32_t>(a1(ctx))));
}

extern "C" void abs_morvex(uint8_t*, morvex_context* ctx) { return_u32(ctx, magnitude(static_cast<int32_t>(a0(ctx)))); }

extern "C" void abs2(uint8_t*, morvex_context* ctx) { return_u32(ctx, magnitude(static_cast<int32_t>(a0(ctx)))); }

// lerp16(x, x0, y0, k) -> y0 + (((x − x0) × k) >> 16), k a 16.16 slope.
extern "C" void lerp16(uint8_t*, morvex_context* ctx) {
    const uint32_t product = (a0(ctx) - a1(ctx)) * a3(ctx);
    return_s32(ctx, static_cast<int32_t>(a2(ctx) + static_cast<uint32_t>(static_cast<int32_t>(product) >> 16)));
}

// func_80012450(ignored) -> 8.
extern "C" void func_80012450(uint8_t*, morvex_context* ctx) { return_u32(ctx, 8); }

// func_80013D08(ignored, ignored): no effect.
extern "C" void func_80013D08(uint8_t*, morvex_context*) {}
