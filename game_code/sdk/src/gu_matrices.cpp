// Conversions between float matrices and the N64 fixed-point Mtx, the identity,
// and the fixed-point wrappers that build a float matrix in a local first.

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_common/numeric.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;

namespace {

uint32_t element(uint32_t float_matrix, uint32_t row, uint32_t column) {
    return float_matrix + sdk::mtx_f::elements[row * 4 + column].offset;
}

// Room for the home area of the callee's arguments, a local float matrix and
// the saved return address.
constexpr uint32_t wrapper_frame = 0x10 + 0x40 + 0x10;
constexpr uint32_t wrapper_local_matrix = 0x10;

} // namespace

// guMtxF2L(mf, m): each element times 65536, truncated to s32; pairs of
// neighbours share an integer word and a fraction word.
extern "C" void guMtxF2L(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mf = a0(ctx);
    const uint32_t m = a1(ctx);
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column += 2) {
            const uint32_t e1 = static_cast<uint32_t>(trunc_to_s32(read_f32(rdram, element(mf, row, column)) * 65536.0f));
            const uint32_t e2 =
                static_cast<uint32_t>(trunc_to_s32(read_f32(rdram, element(mf, row, column + 1)) * 65536.0f));
            const uint32_t word = row * 8 + column * 2;
            write_u32(rdram, m + sdk::mtx::integer_parts.offset + word, (e1 & 0xFFFF0000u) | (e2 >> 16));
            write_u32(rdram, m + sdk::mtx::fraction_parts.offset + word, (e1 << 16) | (e2 & 0xFFFFu));
        }
    }
}

// guMtxL2F(mf, m): each 16.16 element back to float.
extern "C" void guMtxL2F(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mf = a0(ctx);
    const uint32_t m = a1(ctx);
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t integer = read(rdram, m, sdk::mtx::integer_parts[i]);
        const uint32_t fraction = read(rdram, m, sdk::mtx::fraction_parts[i]);
        const int32_t value = static_cast<int32_t>((integer << 16) | fraction);
        write_f32(rdram, mf + sdk::mtx_f::elements[i].offset, static_cast<float>(value) / 65536.0f);
    }
}

extern "C" void guMtxIdentF(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mf = a0(ctx);
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            write_f32(rdram, element(mf, row, column), row == column ? 1.0f : 0.0f);
        }
    }
}

extern "C" void guMtxIdent(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t m = a0(ctx);
    GuestFrame frame(ctx, wrapper_frame);
    const uint32_t local = frame.local(wrapper_local_matrix);
    CallArguments(rdram, ctx).u32(local);
    guMtxIdentF(rdram, ctx);
    CallArguments(rdram, ctx).u32(local).u32(m);
    guMtxF2L(rdram, ctx);
}

// guLookAt(m, eye, target, up as nine floats): the float view matrix in a local,
// then its fixed-point form. The floats arrive as bit patterns in a1..a3 and on
// the stack and are handed on in the same words.
extern "C" void guLookAt(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t m = a0(ctx);
    uint32_t floats[9];
    for (uint32_t i = 0; i < 9; i++) {
        floats[i] = arg_u32(rdram, ctx, i + 1);
    }
    GuestFrame frame(ctx, 0x28 + 0x40 + 0x10);
    const uint32_t local = frame.local(0x28);
    CallArguments call(rdram, ctx);
    call.u32(local);
    for (uint32_t bits : floats) {
        call.u32(bits);
    }
    guLookAtF(rdram, ctx);
    CallArguments(rdram, ctx).u32(local).u32(m);
    guMtxF2L(rdram, ctx);
}
