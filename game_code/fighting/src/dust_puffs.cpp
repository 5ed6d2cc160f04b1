// The animation of a dust puff: one sprite frame every third frame while it
// fades, until its last frame removes it.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t flag_placed_later = 0x4;
constexpr uint32_t removed_at_once = 0x14; // delete, without the grace frame
constexpr int16_t frames_per_step = 2;     // the task waits two frames between steps
constexpr uint8_t fast_fade_above = 100;
constexpr uint8_t fast_fade = 8;

struct PuffAnimation {
    int16_t last_frame;
    uint8_t slow_fade;
    uint8_t slow_fade_from; // the slow fade needs at least this alpha
};
constexpr PuffAnimation ground_puff{9, 2, 5};
constexpr PuffAnimation trail_puff{13, 3, 4};

void step(uint8_t* rdram, uint32_t puff, const PuffAnimation& animation) {
    clear_bits(rdram, puff, game_object::flags, flag_placed_later);
    const int16_t sprite = read(rdram, puff, frame);
    if (sprite >= animation.last_frame) {
        set_bits(rdram, puff, game_object::flags, removed_at_once);
        finish(rdram, puff);
        return;
    }
    write(rdram, puff, frame, static_cast<int16_t>(sprite + 1));
    const uint8_t alpha = read(rdram, puff, game_object::alpha);
    if (alpha > fast_fade_above) {
        write(rdram, puff, game_object::alpha, static_cast<uint8_t>(alpha - fast_fade));
    } else if (alpha >= animation.slow_fade_from) {
        write(rdram, puff, game_object::alpha, static_cast<uint8_t>(alpha - animation.slow_fade));
    }
    wait(rdram, puff, frames_per_step);
}

} // namespace

// func_80028090 (puff): a ground dust puff, after its start wait, up to
// sprite frame 9.
extern "C" void func_80028090(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t puff = a0(ctx);
    const int32_t waiting = read(rdram, puff, dust_puff::start_wait) - 1;
    write(rdram, puff, dust_puff::start_wait, waiting);
    if (waiting > 0) {
        return;
    }
    step(rdram, puff, ground_puff);
}

// func_80028010 (puff): a trail puff, up to sprite frame 13.
extern "C" void func_80028010(uint8_t* rdram, morvex_context* ctx) { step(rdram, a0(ctx), trail_puff); }
