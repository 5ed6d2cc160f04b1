// guPerspectiveF / guPerspective: the SDK's perspective projection, with the
// game's constants read from its data.

#include "fixed_point_wrapper.h"
#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_common/numeric.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;

namespace {

// Passes x as the single float argument, calls the routine directly and reads back its float
// result.
float call_float(uint8_t* rdram, morvex_context* ctx, morvex_func_t* function, float x) {
    CallArguments(rdram, ctx).f32(x);
    function(rdram, ctx);
    return result_f32(ctx);
}

} // namespace

// guPerspectiveF(mf, perspNorm, fovy, aspect, near, far, scale).
extern "C" void guPerspectiveF(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mf = a0(ctx);
    const uint32_t persp_norm = a1(ctx);
    // Arrives in degrees and is converted to radians in place below, so it is not const.
    float fovy = arg_f32_bits(rdram, ctx, 2);
    const float aspect = arg_f32_bits(rdram, ctx, 3);
    const float near = arg_f32_bits(rdram, ctx, 4);
    const float far = arg_f32_bits(rdram, ctx, 5);
    const float scale = arg_f32_bits(rdram, ctx, 6);

    GuestFrame frame(ctx, 0x38);
    CallArguments(rdram, ctx).u32(mf);
    // The identity is built first so that every element not set below is already 0 or 1 before
    // scaling.
    guMtxIdentF(rdram, ctx);

    fovy = static_cast<float>(static_cast<double>(fovy) * read(rdram, sdk::degrees_to_radians));
    const float half = fovy * 0.5f;
    // cot is cos/sin of the half angle; for a fovy of 90 degrees the half angle is 45 degrees and
    // cot is 1.
    const float cot = call_float(rdram, ctx, __cosf_morvex, half) / call_float(rdram, ctx, __sinf_morvex, half);

    auto set = [&](uint32_t row, uint32_t column, float value) {
        write_f32(rdram, mf + sdk::mtx_f::elements[row * 4 + column].offset, value);
    };
    set(0, 0, cot / aspect);
    set(1, 1, cot);
    set(2, 2, (near + far) / (near - far));
    set(2, 3, -1.0f);
    set(3, 2, 2.0f * near * far / (near - far));
    set(3, 3, 0.0f);
    // The scale multiplies all 16 elements, including the -1 at (2,3).
    for (uint32_t i = 0; i < 16; i++) {
        const uint32_t address = mf + sdk::mtx_f::elements[i].offset;
        write_f32(rdram, address, read_f32(rdram, address) * scale);
    }

    if (persp_norm != 0) {
        const float sum = near + far;
        // For example, near 10 and far 1000 give 131072/1010 = 129.77, stored as 129. A zero
        // result, when the sum exceeds 131072, is raised to 1.
        if (sum <= 2.0f) {
            write_u16(rdram, persp_norm, 0xFFFF);
        } else {
            uint16_t norm = static_cast<uint16_t>(trunc_to_s32(131072.0 / static_cast<double>(sum)));
            write_u16(rdram, persp_norm, norm == 0 ? 1 : norm);
        }
    }
}

// guPerspective(m, perspNorm, fovy, aspect, near, far, scale): the float matrix
// in a local, then its fixed-point form.
extern "C" void guPerspective(uint8_t* rdram, morvex_context* ctx) {
    // Hands on the six words after m, from perspNorm to scale, and places the local float matrix
    // at frame offset 0x20.
    build_fixed_point_matrix(rdram, ctx, 6, 0x20, guPerspectiveF);
}
