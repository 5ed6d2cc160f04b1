// The animation modes: task callbacks that step a fighter's (or any model
// object's) frame counter once per frame. Advance and reverse hand over to the
// end-of-animation handler at the playing state's limits; loop wraps with the
// root motion carried across; play-once and ping-pong use only the model.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t loop_uses_idle_table = 0x4;

namespace model_record = models::model_record;

int32_t frame_count_of(uint8_t* rdram, uint32_t object) {
    return read(rdram, model_of(rdram, object), model_record::frame_count);
}

void set_frame(uint8_t* rdram, uint32_t object, int32_t value) { write(rdram, object, frame, wrap_s16(value)); }

} // namespace

// anim_advance (fighter object): one frame forward; the end handler runs on the
// frame that reaches the playing state's last frame.
extern "C" void anim_advance(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t state = playing_state(rdram, record_of(rdram, object));
    const int16_t old = read(rdram, object, frame);
    set_frame(rdram, object, old + 1);
    if (old >= read(rdram, state, combat_state_record::last_frame) - 1) {
        call_game(rdram, ctx, action_animation_end, object);
    }
}

// anim_reverse (fighter object): one frame back; the end handler runs on the
// frame that reaches the playing state's first frame.
extern "C" void anim_reverse(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t state = playing_state(rdram, record_of(rdram, object));
    const int16_t old = read(rdram, object, frame);
    set_frame(rdram, object, old - 1);
    if (old <= read(rdram, state, combat_state_record::first_frame) + 1) {
        call_game(rdram, ctx, action_animation_end, object);
    }
}

// anim_play_once (object): forward to the model's last frame, then the task is
// finished.
extern "C" void anim_play_once(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int16_t f = read(rdram, object, frame);
    if (f < frame_count_of(rdram, object) - 1) {
        set_frame(rdram, object, f + 1);
    } else {
        finish(rdram, object);
    }
}

// anim_pingpong_forward (object): forward to the model's last frame, then back.
extern "C" void anim_pingpong_forward(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int16_t f = read(rdram, object, frame);
    if (f < frame_count_of(rdram, object) - 1) {
        set_frame(rdram, object, f + 1);
    } else {
        set_frame(rdram, object, f - 1);
        then(rdram, object, address_of::anim_pingpong_backward);
    }
}

// anim_pingpong_backward (object): back to frame 0, then forward from frame 1.
extern "C" void anim_pingpong_backward(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int16_t f = read(rdram, object, frame);
    if (f != 0) {
        set_frame(rdram, object, f - 1);
    } else {
        set_frame(rdram, object, 1);
        then(rdram, object, address_of::anim_pingpong_forward);
    }
}

// anim_loop (fighter object): forward to the playing state's last frame, then
// from 0 again. Without root motion the animation restarts; with it, the root
// z motion goes on from the character's loop value.
extern "C" void anim_loop(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t state = playing_state(rdram, p);
    const int16_t f = read(rdram, object, frame);
    if (f < read(rdram, state, combat_state_record::last_frame)) {
        set_frame(rdram, object, f + 1);
        return;
    }
    set_frame(rdram, object, 0);
    const uint32_t model = model_of(rdram, object);
    if (read(rdram, model, model_record::root_motion_z_last) == 0) {
        write(rdram, model, model_record::animation_current, -1);
        return;
    }
    const uint32_t table = (state_flags_of(rdram, state) & loop_uses_idle_table) != 0 ? idle_loop_table.address
                                                                                        : crouch_loop_table.address;
    const uint32_t entry =
        table + loop_parameters::size * static_cast<uint32_t>(read(rdram, p, player_record::character));
    write(rdram, model, model_record::root_motion_z_last, read(rdram, entry, loop_parameters::rest));
    write(rdram, model, model_record::root_translation[2], read(rdram, model, model_record::root_rest_translation[2]));
}
