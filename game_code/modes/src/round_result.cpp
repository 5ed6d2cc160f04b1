// The round's result: the dispatch to the perfect-round message, the
// knock-out pause, the time-out poses and their message, and then the win or
// draw sequence.

#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t perfect_frames = 90;
constexpr int16_t knock_out_pause = 45;
constexpr int32_t time_up_frames = 80;
constexpr int16_t time_up_delay = 10;
constexpr uint32_t settling = 0x80;        // the fighter is still coming to rest
constexpr uint32_t standing = 0x40000;     // the fighter can strike its pose
constexpr int16_t settle_countdown_cap = 20;
constexpr uint32_t standing_pose_flag = 0x1; // combat state record +0x34
constexpr int16_t crouch_state = 4;
constexpr int16_t fallen_state = 17;
constexpr uint32_t standing_pose = 68;
constexpr uint32_t other_pose = 320;

bool perfect_round(uint8_t* rdram) {
    const auto full = [&](uint32_t side) {
        return health_of(rdram, side) == read(rdram, settings_of(side), settings_record::start_health);
    };
    return (full(0) && health_of(rdram, 1) == 0) || (health_of(rdram, 0) == 0 && full(1));
}

// Counts the message down; true when the step may go on: the countdown ran
// out, or a START press (of `pressed`) dismissed the message.
template <typename Pressed>
bool message_done(uint8_t* rdram, uint32_t worker, Pressed pressed) {
    const int32_t left = read(rdram, worker, wait_frames) - 1;
    write(rdram, worker, wait_frames, left);
    if (left <= 0) {
        return true;
    }
    if (!pressed()) {
        return false;
    }
    delete_object(rdram, read(rdram, worker, result_message));
    forget_start_presses(rdram);
    return true;
}

// A fighter still settling counts down to its next choice; true while one is.
bool settling_fighter(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t side = 0; side < side_count; side++) {
        const uint32_t p = player_of(side);
        if ((read(rdram, p, player_record::state_flags) & settling) == 0) {
            continue;
        }
        const int16_t left = static_cast<int16_t>(read(rdram, p, player_record::auto_countdown) - 1);
        write(rdram, p, player_record::auto_countdown, left);
        if (left > settle_countdown_cap) {
            write(rdram, p, player_record::auto_countdown, settle_countdown_cap);
        } else {
            call_game(rdram, ctx, player_select_transition, p, 1);
        }
        return true;
    }
    return false;
}

void strike_time_up_pose(uint8_t* rdram, morvex_context* ctx, uint32_t side) {
    const uint32_t p = player_of(side);
    const int16_t state = read(rdram, p, player_record::combat_state);
    const uint32_t record = read(rdram, p, player_record::combat_state_rec);
    const bool stands = (read(rdram, record, fighting::combat_state_record::flags) & standing_pose_flag) != 0;
    if (!stands || state == crouch_state) {
        if (state != fallen_state) {
            call_game(rdram, ctx, player_apply_move, p, standing_pose, 0);
        }
        return;
    }
    call_game(rdram, ctx, player_apply_move, p, other_pose, 0);
}

} // namespace

namespace quellmar::modes {

void forget_start_presses(uint8_t* rdram) {
    for (uint32_t side = 0; side < side_count; side++) {
        if (start_pressed_by(rdram, side)) {
            write(rdram, controller_of(side), controller_record::changed, 0);
        }
    }
}

} // namespace quellmar::modes

// func_800177C0: once the result may be shown, the winner's (or both, for a
// draw) controllers drive the prompts and the sequence follows; before that,
// the perfect-round message or the knock-out pause.
extern "C" void func_800177C0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    clear_mode_flags(rdram, mode_knock_out_slow_motion);
    const uint32_t w = winner_side(rdram);
    if (read(rdram, round_result_ready) != 0) {
        set_input_active(rdram, w, 1);
        if (read(rdram, round_draw) != 0) {
            set_input_active(rdram, 1u - w, 1);
            then(rdram, worker, address_of::func_800171EC);
        } else {
            then(rdram, worker, address_of::func_80016F6C);
        }
        return;
    }
    if (!perfect_round(rdram)) {
        then(rdram, worker, address_of::func_80017650);
        return;
    }
    const uint32_t message = show_message(rdram, ctx, Message::perfect);
    put_in_slot(rdram, RoundSlot::perfect, message);
    write(rdram, worker, result_message, message);
    write(rdram, worker, wait_frames, perfect_frames);
    set_input_active(rdram, w, 1);
    then(rdram, worker, address_of::func_80017728);
}

// func_80017728: the perfect-round message, until its time is up or the
// winner presses START.
extern "C" void func_80017728(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (message_done(rdram, worker, [&] { return start_pressed_by(rdram, winner_side(rdram)); })) {
        then(rdram, worker, address_of::func_80017650);
    }
}

// func_80017650: the pause after the knock-out; the lingering combat objects
// go.
extern "C" void func_80017650(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    set_input_active(rdram, winner_side(rdram), 1);
    clear_mode_flags(rdram, mode_knock_out_slow_motion);
    write(rdram, round_result_ready, 1);
    then(rdram, worker, address_of::func_800177C0);
    wait(rdram, worker, knock_out_pause);
    call_game(rdram, ctx, func_80016264);
}

// func_800173DC: after the clock's end both fighters come to rest, then pose.
extern "C" void func_800173DC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (settling_fighter(rdram, ctx)) {
        return;
    }
    for (uint32_t side = 0; side < side_count; side++) {
        if ((read(rdram, player_of(side), player_record::state_flags) & standing) == 0) {
            return;
        }
    }
    for (uint32_t side = 0; side < side_count; side++) {
        strike_time_up_pose(rdram, ctx, side);
    }
    set_both_inputs_active(rdram, 1);
    then(rdram, worker, address_of::func_80017304);
    wait(rdram, worker, time_up_delay);
    write(rdram, worker, wait_frames, time_up_frames);
    write(rdram, round_result_ready, 1);
}

// func_80017304: the time-up message until its time is up or either side
// presses START; then the draw, or the win with the loser's controls off.
extern "C" void func_80017304(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (!message_done(rdram, worker, [&] { return start_pressed_by_either(rdram); })) {
        return;
    }
    if (read(rdram, round_draw) != 0) {
        then(rdram, worker, address_of::func_800171EC);
        return;
    }
    const uint32_t loser = loser_side(rdram);
    set_input_active(rdram, loser, 0);
    write(rdram, controller_of(loser), controller_record::pressed, 0);
    then(rdram, worker, address_of::func_80016F6C);
}
