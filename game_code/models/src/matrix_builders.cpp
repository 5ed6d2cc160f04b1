// Builders that write part of a float matrix: rotation from three angles,
// translation from three integers, scale (256 = 1.0); the float-to-fixed
// conversion of a whole matrix; a float vector rotated to integers; the
// fixed-point translation words.

#include "angle_tables.h"
#include "float_matrix.h"
#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr int32_t unit_scale = 256;

struct Trig {
    float c;
    float s;
};

Trig trig(uint8_t* rdram, int16_t angle) { return {table_cosine(rdram, angle), table_sine(rdram, angle)}; }

void write_rows(uint8_t* rdram, uint32_t m, const float (&rows)[3][3]) {
    for (uint32_t r = 0; r < 3; r++) {
        for (uint32_t c = 0; c < 3; c++) {
            write_f32(rdram, element(m, r, c), rows[r][c]);
        }
    }
}

// Rx × Ry × Rz restricted to the non-zero angles (row vectors: X first), the
// nine entries of the expanded product written directly; with all three
// angles, the X+Y product is multiplied by the Z factor in its scratch.
void rotate(uint8_t* rdram, morvex_context* ctx, uint32_t m, int16_t x, int16_t y, int16_t z) {
    const Trig tx = trig(rdram, x);
    const Trig ty = trig(rdram, y);
    const Trig tz = trig(rdram, z);
    const float cx = tx.c, sx = tx.s, cy = ty.c, sy = ty.s, cz = tz.c, sz = tz.s;
    const int kind = (x != 0 ? 4 : 0) + (y != 0 ? 2 : 0) + (z != 0 ? 1 : 0);
    switch (kind) {
    case 1: {
        const float rows[3][3] = {{cz, sz, 0.0f}, {-sz, cz, 0.0f}, {0.0f, 0.0f, 1.0f}};
        write_rows(rdram, m, rows);
        return;
    }
    case 2: {
        const float rows[3][3] = {{cy, 0.0f, -sy}, {0.0f, 1.0f, 0.0f}, {sy, 0.0f, cy}};
        write_rows(rdram, m, rows);
        return;
    }
    case 3: {
        const float rows[3][3] = {{cy * cz, cy * sz, -sy}, {-sz, cz, 0.0f}, {sy * cz, sy * sz, cy}};
        write_rows(rdram, m, rows);
        return;
    }
    case 4: {
        const float rows[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, cx, sx}, {0.0f, -sx, cx}};
        write_rows(rdram, m, rows);
        return;
    }
    case 5: {
        const float rows[3][3] = {{cz, sz, 0.0f}, {-cx * sz, cx * cz, sx}, {sx * sz, -sx * cz, cx}};
        write_rows(rdram, m, rows);
        return;
    }
    default: { // 6 (X+Y) and 7 (then Z)
        const float rows[3][3] = {{cy, 0.0f, -sy}, {sx * sy, cx, sx * cy}, {cx * sy, -sx, cx * cy}};
        write_rows(rdram, m, rows);
        if (kind == 7) {
            const uint32_t factor = rotation_z_scratch.address;
            write_f32(rdram, element(factor, 0, 0), cz);
            write_f32(rdram, element(factor, 0, 1), sz);
            write_f32(rdram, element(factor, 1, 0), -sz);
            write_f32(rdram, element(factor, 1, 1), cz);
            call_game(rdram, ctx, func_80012E58, m, factor);
        }
        return;
    }
    }
}

} // namespace

// math_rotate(m, angles): the 3 × 3 part from three s16 angles (x, y, z). All
// three zero: the identity rows 0 to 2, column 3 cleared with them; otherwise
// column 3 and row 3 keep their values.
extern "C" void math_rotate(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t m = a0(ctx);
    const uint32_t angles = a1(ctx);
    const int16_t x = read_s16(rdram, angles);
    const int16_t y = read_s16(rdram, angles + 2);
    const int16_t z = read_s16(rdram, angles + 4);
    if (x == 0 && y == 0 && z == 0) {
        call_game(rdram, ctx, func_80012AF4, m);
        return;
    }
    rotate(rdram, ctx, m, x, y, z);
}

// math_translate(m, position): row 3 := the three s32 as floats.
extern "C" void math_translate(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t m = a0(ctx);
    const uint32_t position = a1(ctx);
    for (uint32_t i = 0; i < 3; i++) {
        write_f32(rdram, element(m, 3, i), static_cast<float>(read_s32(rdram, position + 4 * i)));
    }
}

// func_800136B0(mtx, position): the low halves of three s32 as the integer
// halves of the fixed-point translation; its fractions stay.
extern "C" void func_800136B0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mtx = a0(ctx);
    const uint32_t position = a1(ctx);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, mtx, sdk::mtx::integer_parts[12 + i], static_cast<uint16_t>(read_u32(rdram, position + 4 * i)));
    }
}

// math_scale(m, scale): m := m × diag(s / 256) as an affine product (the
// translation row scaled too); (256, 256, 256) leaves m as it is.
extern "C" void math_scale(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t m = a0(ctx);
    const uint32_t scale = a1(ctx);
    int32_t factors[3];
    for (uint32_t i = 0; i < 3; i++) {
        factors[i] = read_s32(rdram, scale + 4 * i);
    }
    if (factors[0] == unit_scale && factors[1] == unit_scale && factors[2] == unit_scale) {
        return;
    }
    for (uint32_t i = 0; i < 3; i++) {
        const double widened = static_cast<double>(static_cast<float>(factors[i]));
        write_f32(rdram, element(scale_scratch.address, i, i), static_cast<float>(widened * 0.00390625));
    }
    call_game(rdram, ctx, func_80012BBC, m, scale_scratch.address);
}

// math_mtxf2mtx(mtx, mf): each entry × 65536 in double, truncated toward zero;
// the high halves are the integer halfwords, the low halves the fractions.
extern "C" void math_mtxf2mtx(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mtx = a0(ctx);
    const uint32_t mf = a1(ctx);
    for (uint32_t k = 0; k < 16; k++) {
        const uint32_t f =
            static_cast<uint32_t>(trunc_to_s32(static_cast<double>(read_f32(rdram, mf + 4 * k)) * 65536.0));
        write(rdram, mtx, sdk::mtx::integer_parts[k], static_cast<uint16_t>(f >> 16));
        write(rdram, mtx, sdk::mtx::fraction_parts[k], static_cast<uint16_t>(f));
    }
}

// func_8001386C(vector, out, m): the float vector times m's 3 × 3 part, each
// component rounded half away from zero in double, as three s32.
extern "C" void func_8001386C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t vector = a0(ctx);
    const uint32_t out = a1(ctx);
    const Matrix m = load_matrix(rdram, a2(ctx));
    const float v[3] = {read_f32(rdram, vector), read_f32(rdram, vector + 4), read_f32(rdram, vector + 8)};
    store_rotated_integers(rdram, out, v, m);
}
