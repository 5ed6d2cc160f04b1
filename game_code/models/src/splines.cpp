// The spline interpolator of the motion trails: a window of the last four fed
// positions, the cubic's coefficients from the basis matrix of the game's
// data, and four points a fed position along the span, by forward
// differences.

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t ring_mask = 3;
constexpr int32_t window_points = 4;
constexpr uint32_t coefficient_bytes = 16;
constexpr int points_per_span = 4;

struct Vector {
    float x, y, z;
};

Vector coefficient(uint8_t* rdram, uint32_t interpolator, uint32_t row) {
    const uint32_t at = interpolator + spline_interpolator::coefficients.offset + coefficient_bytes * row;
    return {read_f32(rdram, at), read_f32(rdram, at + 4), read_f32(rdram, at + 8)};
}

uint32_t pop(uint8_t* rdram, morvex_context* ctx, uint32_t ring, uint32_t word) {
    call_game(rdram, ctx, ring_buffer_pop, ring, word);
    return read_u32(rdram, word);
}

} // namespace

// spline_interpolator_init(interpolator): both rings empty with four entries;
// the coefficients stay.
extern "C" void spline_interpolator_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t interpolator = a0(ctx);
    call_game(rdram, ctx, ring_buffer_init, interpolator + spline_interpolator::input.offset, ring_mask);
    call_game(rdram, ctx, ring_buffer_init, interpolator + spline_interpolator::output.offset, ring_mask);
}

// spline_compute_basis(interpolator) -> 1 when the window held four points
// and the coefficients were computed (the window then keeps the last three),
// else 0.
extern "C" void spline_compute_basis(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t interpolator = a0(ctx);
    const uint32_t window = interpolator + spline_interpolator::input.offset;
    if (read(rdram, window, ring_buffer::count) != window_points) {
        return_u32(ctx, 0);
        return;
    }
    GuestFrame frame(ctx, 0x20);
    const uint32_t word = frame.local(0x10);
    uint32_t points[window_points];
    for (uint32_t& point : points) {
        point = pop(rdram, ctx, window, word);
    }
    for (uint32_t row = 0; row < 4; row++) {
        const uint32_t weights = spline_basis.address + 16 * row;
        const uint32_t out = interpolator + spline_interpolator::coefficients.offset + coefficient_bytes * row;
        for (uint32_t c = 0; c < 3; c++) {
            float sum = 0.0f;
            for (uint32_t k = 0; k < window_points; k++) {
                const float term =
                    read_f32(rdram, weights + 4 * k) * static_cast<float>(read_s32(rdram, points[k] + 4 * c));
                sum = k == 0 ? term : sum + term;
            }
            write_f32(rdram, out + 4 * c, sum);
        }
    }
    // Each push reads a slot ahead of the one it writes.
    for (uint32_t k = 1; k < window_points; k++) {
        call_game(rdram, ctx, ring_buffer_push, window, points[k]);
    }
    return_u32(ctx, 1);
}

// spline_feed_position(interpolator, position of three s32): once four
// positions are in the window, the span's points at t = 1/4, 1/2, 3/4, 1 go
// to the output queue, truncated to s32.
extern "C" void spline_feed_position(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t interpolator = a0(ctx);
    const uint32_t position = a1(ctx);
    call_game(rdram, ctx, ring_buffer_push, interpolator + spline_interpolator::input.offset, position);
    if (call_game(rdram, ctx, spline_compute_basis, interpolator) == 0) {
        return;
    }
    const Vector a = coefficient(rdram, interpolator, 0);
    const Vector b = coefficient(rdram, interpolator, 1);
    const Vector c = coefficient(rdram, interpolator, 2);
    const Vector d = coefficient(rdram, interpolator, 3);
    float p[3] = {d.x, d.y, d.z};
    float d1[3], d2[3], d3[3];
    const float av[3] = {a.x, a.y, a.z}, bv[3] = {b.x, b.y, b.z}, cv[3] = {c.x, c.y, c.z};
    for (uint32_t i = 0; i < 3; i++) {
        d1[i] = (bv[i] * 0.0625f + av[i] * 0.015625f) + cv[i] * 0.25f;
        d2[i] = av[i] * 0.09375f + bv[i] * 0.125f;
        d3[i] = av[i] * 0.09375f;
    }
    GuestFrame frame(ctx, 0x20);
    const uint32_t point = frame.local(0x10);
    for (int step = 0; step < points_per_span; step++) {
        for (uint32_t i = 0; i < 3; i++) {
            p[i] = p[i] + d1[i];
            write_s32(rdram, point + 4 * i, trunc_to_s32(p[i]));
        }
        call_game(rdram, ctx, ring_buffer_push, interpolator + spline_interpolator::output.offset, point);
        for (uint32_t i = 0; i < 3; i++) {
            d1[i] = d1[i] + d2[i];
            d2[i] = d2[i] + d3[i];
        }
    }
}

// spline_read_output(interpolator, out): the next point's address into *out
// (v0 cleared when none is left, as the ring's pop leaves it).
extern "C" void spline_read_output(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t interpolator = a0(ctx);
    const uint32_t out = a1(ctx);
    CallArguments(rdram, ctx).u32(interpolator + spline_interpolator::output.offset).u32(out);
    ring_buffer_pop(rdram, ctx);
}
