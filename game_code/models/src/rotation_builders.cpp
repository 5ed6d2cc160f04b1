// Rotations composed from elementary factors in the scratch matrices, the
// fixed-point rotation (and scale) matrices built from three angles, and the
// rotation of an integer vector.

#include "angle_tables.h"
#include "float_matrix.h"
#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr int32_t unit_scale = 4096;

// The four entries an elementary rotation rewrites in its own scratch (the
// rest of the scratch holds the identity): element indices of c, s, −s, c.
struct Factor {
    uint32_t matrix;
    uint32_t c0, s, minus_s, c1;
};

void write_factor(uint8_t* rdram, const Factor& f, int16_t angle) {
    const float c = table_cosine(rdram, angle);
    const float s = table_sine(rdram, angle);
    write_f32(rdram, f.matrix + 4 * f.c0, c);
    write_f32(rdram, f.matrix + 4 * f.s, s);
    write_f32(rdram, f.matrix + 4 * f.minus_s, -s);
    write_f32(rdram, f.matrix + 4 * f.c1, c);
}

const Factor rotation_x{rotation_x_scratch.address, 5, 6, 9, 10};
const Factor rotation_y{rotation_y_scratch.address, 0, 8, 2, 10};
const Factor rotation_z{rotation_z_scratch.address, 0, 1, 4, 5};

// m := m × R(angle) on the 3 × 3 part.
void post_multiply(uint8_t* rdram, morvex_context* ctx, const Factor& f) {
    const uint32_t m = a0(ctx);
    write_factor(rdram, f, static_cast<int16_t>(a1(ctx)));
    call_game(rdram, ctx, func_80012E58, m, f.matrix);
}

// The general scratch set to one factor, then multiplied by the other two.
void compose_fixed(uint8_t* rdram, morvex_context* ctx, const Factor& first, int16_t first_angle, morvex_func_t* second,
                   int16_t second_angle, morvex_func_t* third, int16_t third_angle, uint32_t out) {
    const uint32_t scratch = scratch_matrix.address;
    call_game(rdram, ctx, func_80012AA8, scratch);
    write_factor(rdram, {scratch, first.c0, first.s, first.minus_s, first.c1}, first_angle);
    call_game(rdram, ctx, second, scratch, static_cast<uint16_t>(second_angle));
    call_game(rdram, ctx, third, scratch, static_cast<uint16_t>(third_angle));
    call_game(rdram, ctx, math_mtxf2mtx, out, scratch);
}

int16_t angle_at(uint8_t* rdram, uint32_t angles, uint32_t i) { return read_s16(rdram, angles + 2 * i); }

} // namespace

// func_8001417C(m, angle): m := m × Rx(angle).
extern "C" void func_8001417C(uint8_t* rdram, morvex_context* ctx) { post_multiply(rdram, ctx, rotation_x); }

// func_800140A4(m, angle): m := m × Ry(angle).
extern "C" void func_800140A4(uint8_t* rdram, morvex_context* ctx) { post_multiply(rdram, ctx, rotation_y); }

// func_80014110(m, angle): m := m × Rz(angle).
extern "C" void func_80014110(uint8_t* rdram, morvex_context* ctx) { post_multiply(rdram, ctx, rotation_z); }

// func_80014204(angles, mtx): mtx = Rz(z) × Ry(y) × Rx(x).
extern "C" void func_80014204(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t angles = a0(ctx);
    compose_fixed(rdram, ctx, rotation_z, angle_at(rdram, angles, 2), func_800140A4, angle_at(rdram, angles, 1),
                  func_8001417C, angle_at(rdram, angles, 0), a1(ctx));
}

// func_80014464(angles, mtx): mtx = Rx(x) × Ry(y) × Rz(z).
extern "C" void func_80014464(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t angles = a0(ctx);
    compose_fixed(rdram, ctx, rotation_x, angle_at(rdram, angles, 0), func_800140A4, angle_at(rdram, angles, 1),
                  func_80014110, angle_at(rdram, angles, 2), a1(ctx));
}

// func_800134B4(angles, mtx): the rotation math_rotate builds, translation zero.
extern "C" void func_800134B4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t angles = a0(ctx);
    const uint32_t out = a1(ctx);
    call_game(rdram, ctx, math_rotate, scratch_matrix.address, angles);
    call_game(rdram, ctx, math_mtxf2mtx, out, scratch_matrix.address);
}

// func_80013E64(angles, scale, mtx): as func_800134B4 with math_scale applied
// to the scratch unless all three factors are 4096.
extern "C" void func_80013E64(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t angles = a0(ctx);
    const uint32_t scale = a1(ctx);
    const uint32_t out = a2(ctx);
    call_game(rdram, ctx, math_rotate, scratch_matrix.address, angles);
    bool unit = true;
    for (uint32_t i = 0; i < 3; i++) {
        unit = unit && read_s32(rdram, scale + 4 * i) == unit_scale;
    }
    if (!unit) {
        call_game(rdram, ctx, math_scale, scratch_matrix.address, scale);
    }
    call_game(rdram, ctx, math_mtxf2mtx, out, scratch_matrix.address);
}

// func_80013D14(scale, mtx): mtx := mtx × diag(s / 4096), through a float
// matrix on the stack and the scale scratch.
extern "C" void func_80013D14(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t scale = a0(ctx);
    const uint32_t mtx = a1(ctx);
    GuestFrame frame(ctx, 0x20 + 0x40);
    const uint32_t local = frame.local(0x20);
    call_game(rdram, ctx, guMtxL2F, local, mtx);
    for (uint32_t i = 0; i < 3; i++) {
        const double widened = static_cast<double>(static_cast<float>(read_s32(rdram, scale + 4 * i)));
        write_f32(rdram, element(scale_scratch.address, i, i), static_cast<float>(widened * (1.0 / 4096.0)));
    }
    call_game(rdram, ctx, func_80012BBC, local, scale_scratch.address);
    call_game(rdram, ctx, math_mtxf2mtx, mtx, local);
}

// math_rotate_vector(vector, angles): the three s32 times the rotation of
// math_rotate (in the general scratch), each rounded half away from zero.
extern "C" void math_rotate_vector(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t vector = a0(ctx);
    const uint32_t angles = a1(ctx);
    call_game(rdram, ctx, math_rotate, scratch_matrix.address, angles);
    const Matrix r = load_matrix(rdram, scratch_matrix.address);
    const float v[3] = {static_cast<float>(read_s32(rdram, vector)), static_cast<float>(read_s32(rdram, vector + 4)),
                        static_cast<float>(read_s32(rdram, vector + 8))};
    store_rotated_integers(rdram, vector, v, r);
}
