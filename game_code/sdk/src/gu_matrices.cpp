// Conversions between float matrices and the N64 fixed-point Mtx, the identity,
// and the fixed-point wrappers that build a float matrix in a local first.

#include "fixed_point_wrapper.h"

#include <array>
#include <cassert>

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

} // namespace

void build_fixed_point_matrix(uint8_t* rdram, morvex_context* ctx, uint32_t argument_count, uint32_t local_offset,
                              morvex_func_t* float_form) {
    const uint32_t m = a0(ctx);
    std::array<uint32_t, 9> arguments{};
    assert(argument_count <= arguments.size());
    for (uint32_t i = 0; i < argument_count; i++) {
        arguments[i] = arg_u32(rdram, ctx, i + 1);
    }
    // Room for the callee's argument home area, the local float matrix and the
    // saved return address.
    GuestFrame frame(ctx, local_offset + 0x40 + 0x10);
    const uint32_t local = frame.local(local_offset);
    CallArguments call(rdram, ctx);
    call.u32(local);
    for (uint32_t i = 0; i < argument_count; i++) {
        call.u32(arguments[i]);
    }
    float_form(rdram, ctx);
    CallArguments(rdram, ctx).u32(local).u32(m);
    guMtxF2L(rdram, ctx);
}

// guMtxF2L(mf, m): each element times 65536, truncated to s32; pairs of
// neighbours share an integer word and a fraction word.
extern "C" void guMtxF2L(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mf = a0(ctx);
    const uint32_t m = a1(ctx);
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column += 2) {
            const uint32_t e1 =
                static_cast<uint32_t>(trunc_to_s32(read_f32(rdram, element(mf, row, column)) * 65536.0f));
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
    build_fixed_point_matrix(rdram, ctx, 0, 0x10, guMtxIdentF);
}

// guLookAt(m, eye, target, up as nine floats): the float view matrix in a local,
// then its fixed-point form. The floats arrive as bit patterns in a1..a3 and on
// the stack and are handed on in the same words.
extern "C" void guLookAt(uint8_t* rdram, morvex_context* ctx) {
    build_fixed_point_matrix(rdram, ctx, 9, 0x28, guLookAtF);
}
