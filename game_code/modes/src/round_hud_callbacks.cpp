// Task callbacks the game's data names for HUD elements of the round: one
// hands its task to the result dispatch, one blinks until the result shows.

#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr Field<int32_t> blink_frames{game_object::kind_words.offset};
constexpr int32_t blink_bit = 0x8; // 8 frames shown, 8 hidden

} // namespace

// func_800175B0: switches its task to the result dispatch once the result
// may be shown.
extern "C" void func_800175B0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (read(rdram, round_result_ready) != 0) {
        then(rdram, object, address_of::func_800177C0);
    }
}

// func_80017614: blinks, and goes once the result may be shown.
extern "C" void func_80017614(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (read(rdram, round_result_ready) != 0) {
        delete_object(rdram, object);
    }
    call_game(rdram, ctx, func_800175D8, object);
}

// func_800175D8: one frame of the blink.
extern "C" void func_800175D8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int32_t frames = read(rdram, object, blink_frames) + 1;
    write(rdram, object, blink_frames, frames);
    if ((frames & blink_bit) != 0) {
        clear_bits(rdram, object, game_object::flags, object_hidden);
    } else {
        set_bits(rdram, object, game_object::flags, object_hidden);
    }
}
