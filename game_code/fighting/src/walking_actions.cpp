// Actions of moving about: finishing at once, dashing, walking, stopping a
// walk, running up to the opponent and jumping.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t state_keeps_guard = 0x1;
constexpr uint32_t object_root_motion_still = 0x8000;
constexpr int16_t dash_frames = 5;
constexpr int16_t walk_delay = 10;
constexpr int16_t lit_character = 6;
constexpr int16_t running_state = 17;
constexpr uint16_t run_stop_move = 110;

} // namespace

// action_none (object): finishes at once.
extern "C" void action_none(uint8_t* rdram, morvex_context* ctx) { finish(rdram, a0(ctx)); }

// func_8002FEB4 (object): finishes at once.
extern "C" void func_8002FEB4(uint8_t* rdram, morvex_context* ctx) { finish(rdram, a0(ctx)); }

// action_dash (fighter object): after five frames the guard flag goes and the
// task finishes.
extern "C" void action_dash(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, object, frame) > dash_frames && (read(rdram, p, player_record::state_flags) & guard_flag) != 0) {
        clear_bits(rdram, p, player_record::state_flags, guard_flag);
        finish(rdram, object);
    }
}

// action_walk (fighter object): ten frames, then the walk's end.
extern "C" void action_walk(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    wait(rdram, object, walk_delay);
    then(rdram, object, address_of::func_8002FA2C);
}

// func_8002FA2C (fighter object): the end of a walk's start; the task ends on
// its next turn.
extern "C" void func_8002FA2C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    clear_bits(rdram, p, player_record::state_flags, replay_drives);
    if ((state_flags_of(rdram, playing_state(rdram, p)) & state_keeps_guard) == 0) {
        clear_bits(rdram, p, player_record::state_flags, guard_flag);
    }
    then(rdram, object, kernel::address_of::task_end);
}

// action_stop_walking (fighter object): past the state's middle the animation
// runs on to its end, before it the walk plays backward (without moving the
// fighter).
extern "C" void action_stop_walking(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const int16_t last = read(rdram, playing_state(rdram, p), combat_state_record::last_frame);
    const uint32_t state_task = read(rdram, p, player_record::state_task);
    if (read(rdram, object, frame) > (last >> 1)) {
        restart(rdram, state_task, address_of::anim_advance);
    } else {
        restart(rdram, state_task, address_of::anim_reverse);
        set_bits(rdram, object, game_object::flags, object_root_motion_still);
    }
    clear_bits(rdram, p, player_record::state_flags, guard_flag);
    finish(rdram, object);
}

// action_run (fighter object): a few frames, then the distance check.
extern "C" void action_run(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    wait(rdram, object, read(rdram, record_of(rdram, object), player_record::character) == lit_character ? 2 : 6);
    then(rdram, object, address_of::func_80030E88);
}

// func_80030E88 (fighter object), every frame: close enough to the opponent,
// the run stops.
extern "C" void func_80030E88(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const int16_t character = read(rdram, p, player_record::character);
    const uint32_t stop = read(rdram, run_stop_distances[static_cast<uint32_t>(character)]);
    if (static_cast<uint32_t>(read(rdram, models::pair_distance)) < stop &&
        read(rdram, p, player_record::combat_state) != running_state) {
        call_game(rdram, ctx, player_force_move, p, run_stop_move, 1);
        finish(rdram, object);
    }
}

// action_jump (fighter object): take-off dust from the floor, then the
// opponent's guard flag is held.
extern "C" void action_jump(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (read(rdram, object, height) == 0) {
        call_game(rdram, ctx, func_8002856C, object);
    }
    then(rdram, object, address_of::func_8003102C);
}

// func_8003102C (fighter object), every frame: the opponent's guard flag.
extern "C" void func_8003102C(uint8_t* rdram, morvex_context* ctx) {
    set_bits(rdram, opponent_of(rdram, record_of(rdram, a0(ctx))), player_record::state_flags, guard_flag);
}
