// Identity matrices, float and fixed-point, and the one-time set-up of the
// scratch matrices the rotation and scale builders write into.

#include "float_matrix.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t rows_0_to_2_bytes = 48;
constexpr uint32_t fraction_words = 0x20;
// The integer words of the fixed-point identity: (1, 0), (0, 0), (0, 1), (0, 0), ...
constexpr uint32_t identity_integer_words[8] = {0x00010000u, 0, 1, 0, 0, 0x00010000u, 0, 1};

} // namespace

// func_80012AA8(m): the 4 × 4 float identity (the SDK's own).
extern "C" void func_80012AA8(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, guMtxIdentF, a0(ctx)); }

// func_80012AF4(m): rows 0 to 2 of the identity (all four columns); row 3 stays.
extern "C" void func_80012AF4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t m = a0(ctx);
    call_game(rdram, ctx, mem_fill, m, 0, rows_0_to_2_bytes);
    for (uint32_t i = 0; i < 3; i++) {
        write_f32(rdram, element(m, i, i), 1.0f);
    }
}

// func_80012B34(mtx): the whole fixed-point identity.
extern "C" void func_80012B34(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mtx = a0(ctx);
    for (uint32_t i = 0; i < 8; i++) {
        write_u32(rdram, mtx + 4 * i, identity_integer_words[i]);
        write_u32(rdram, mtx + fraction_words + 4 * i, 0);
    }
}

// func_80012B80(mtx): the identity's rotation rows only (integer and fraction
// words 0 to 5); the translation row keeps its values.
extern "C" void func_80012B80(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mtx = a0(ctx);
    for (uint32_t i = 0; i < 6; i++) {
        write_u32(rdram, mtx + 4 * i, identity_integer_words[i]);
        write_u32(rdram, mtx + fraction_words + 4 * i, 0);
    }
}

// func_80012470(m): no effect.
extern "C" void func_80012470(uint8_t*, morvex_context*) {}

// func_80012490(): every scratch float matrix to the identity (the builders
// rewrite only their own entries afterwards), the two fixed-point identities,
// the one the graphics processor reads written back from the data cache.
extern "C" void func_80012490(uint8_t* rdram, morvex_context* ctx) {
    for (const uint32_t scratch : {scratch_matrix.address, rotation_x_scratch.address, rotation_y_scratch.address,
                                   rotation_z_scratch.address, scale_scratch.address}) {
        call_game(rdram, ctx, func_80012AA8, scratch);
    }
    call_game(rdram, ctx, func_80012470, rotation_x_scratch.address);
    call_game(rdram, ctx, func_80012B34, fixed_identity.address);
    call_game(rdram, ctx, guMtxIdent, gpu_fixed_identity.address);
    call_game(rdram, ctx, osWritebackDCache_morvex, gpu_fixed_identity.address, gpu_fixed_identity.size);
}
