// guLookAtF: the SDK's view matrix from an eye point, a target and an up
// vector.

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;

namespace {

// The game's sqrtf (sqrtf_morvex in the function table). It is reached through
// the table, so guLookAtF works with whichever routine is registered there.
constexpr uint32_t game_sqrtf = 0x8003B910u;

float square_root(uint8_t* rdram, morvex_context* ctx, float value) {
    CallArguments(rdram, ctx).f32(value);
    call_function(rdram, ctx, game_sqrtf);
    return result_f32(ctx);
}

struct Vector {
    float x, y, z;
};

// v scaled by factor / |v| (factor -1 turns the look vector around).
Vector normalised(uint8_t* rdram, morvex_context* ctx, Vector v, float factor) {
    const float length = factor / square_root(rdram, ctx, v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x * length, v.y * length, v.z * length};
}

// a x b
Vector cross(Vector a, Vector b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

} // namespace

// guLookAtF(mf, eye x, y, z, target x, y, z, up x, y, z): the floats travel as
// bit patterns in a1..a3 and on the stack.
extern "C" void guLookAtF(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t mf = a0(ctx);
    float words[9];
    for (uint32_t i = 0; i < 9; i++) {
        words[i] = arg_f32_bits(rdram, ctx, i + 1);
    }
    const Vector eye{words[0], words[1], words[2]};
    const Vector target{words[3], words[4], words[5]};
    const Vector up{words[6], words[7], words[8]};

    GuestFrame frame(ctx, 0x28);
    const Vector look = normalised(rdram, ctx, {target.x - eye.x, target.y - eye.y, target.z - eye.z}, -1.0f);
    const Vector right = normalised(rdram, ctx, cross(up, look), 1.0f);
    const Vector new_up = normalised(rdram, ctx, cross(look, right), 1.0f);

    const float rows[4][4] = {
        {right.x, new_up.x, look.x, 0.0f},
        {right.y, new_up.y, look.y, 0.0f},
        {right.z, new_up.z, look.z, 0.0f},
        {-dot(eye, right), -dot(eye, new_up), -dot(eye, look), 1.0f},
    };
    for (uint32_t row = 0; row < 4; row++) {
        for (uint32_t column = 0; column < 4; column++) {
            write_f32(rdram, mf + sdk::mtx_f::elements[row * 4 + column].offset, rows[row][column]);
        }
    }
}
