// The start of a round: the worker, the round number, the fight call, the
// fighters released, then the watchers that see the round end (or, in the
// attract demo, the demo end).

#include "battle_setup.h"
#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t computer_suspended = 0x20000;
constexpr int32_t fight_call_margin = 20; // frames after the fight call's animation
constexpr int16_t decision_delay = 45;
constexpr int32_t demo_frames = 900;
constexpr uint16_t demo_end_mode = 29;

void suspend_computers(uint8_t* rdram, bool suspended) {
    for (uint32_t side = 0; side < side_count; side++) {
        if (!is_computer(rdram, side)) {
            continue;
        }
        if (suspended) {
            set_bits(rdram, player_of(side), player_record::state_flags2, computer_suspended);
        } else {
            clear_bits(rdram, player_of(side), player_record::state_flags2, computer_suspended);
        }
    }
}

} // namespace

// func_80017CA8: the round intro, run when the camera's intro or outro move
// ends. The worker's first step waits while the round number shows.
extern "C" void func_80017CA8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_80017C88, 1);
    write(rdram, round_worker, worker);
    write(rdram, round_end_flag, 0);
    write(rdram, models::cutscene_hold, 0);
    mark_fighters(rdram, fighter_frozen);
    set_both_inputs_active(rdram, 0);
    write(rdram, models::replay_flag, 0);
    write(rdram, round_result_ready, 0);
    suspend_computers(rdram, true);
    // Without a worker (the pools are exhausted) there is no machine to start.
    const uint32_t task = worker != 0 ? running_task(rdram, worker) : 0;
    if (task != 0) {
        write(rdram, task, object_task::callback, address_of::func_80017C3C);
        write(rdram, task, object_task::delay, 0);
        write(rdram, task, object_task::flags, task_runs);
    }
    const uint32_t round_index = static_cast<uint32_t>(round_wins_of(rdram, 0) + round_wins_of(rdram, 1));
    const uint32_t shown_for = call_game(rdram, ctx, draw_round_number, round_index);
    if (task != 0) {
        write(rdram, task, object_task::delay, static_cast<int16_t>(shown_for));
    }
    for (uint32_t i = 0; i < round_slot_count; i++) {
        write(rdram, round_messages[i], 0);
    }
}

// func_80017C88: the round worker's update.
extern "C" void func_80017C88(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, task_execute, a0(ctx)); }

// func_80017C3C: the fight call; the fight begins when its animation is over.
// A call that could not be made leaves only the margin to wait.
extern "C" void func_80017C3C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    then(rdram, worker, address_of::func_80017B3C);
    const uint32_t call = show_message(rdram, ctx, Message::fight);
    wait(rdram, worker, static_cast<int16_t>(animation_length(rdram, call) + fight_call_margin));
}

// func_80017B3C: the fight begins: fighters and controllers released, the
// clock started.
extern "C" void func_80017B3C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (read(rdram, game_request) == request_demo) {
        then(rdram, worker, address_of::func_80017A90);
        write(rdram, worker, wait_frames, 0);
        set_mode_flags(rdram, mode_start_checks_off);
    } else {
        then(rdram, worker, address_of::func_8001792C);
        clear_mode_flags(rdram, mode_start_checks_off);
    }
    for (uint32_t side = 0; side < side_count; side++) {
        clear_bits(rdram, player_of(side), player_record::state_flags, fighter_frozen);
    }
    set_both_inputs_active(rdram, 1);
    suspend_computers(rdram, false);
    call_game(rdram, ctx, func_80028FCC);
}

// func_8001792C: watches for a knock-out or the clock's end. The decision is
// taken one frame after the end is first seen.
extern "C" void func_8001792C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (read(rdram, round_end_flag) == 0 && health_of(rdram, 0) > 0 && health_of(rdram, 1) > 0) {
        return;
    }
    call_game(rdram, ctx, func_80029044);
    write(rdram, round_end_flag, 1);
    if ((read(rdram, kernel::mode_flags) & mode_start_checks_off) == 0) {
        set_mode_flags(rdram, mode_start_checks_off);
        return;
    }
    set_both_inputs_active(rdram, 0);
    const int16_t h0 = health_of(rdram, 0);
    const int16_t h1 = health_of(rdram, 1);
    write(rdram, round_winner, static_cast<uint16_t>(h0 <= h1 ? 1 : 0));
    write(rdram, round_draw, static_cast<uint16_t>(h0 == h1 ? 1 : 0));
    if (h0 != 0 && h1 != 0) {
        const uint32_t message = show_message(rdram, ctx, Message::time_up);
        put_in_slot(rdram, RoundSlot::time_up, message);
        write(rdram, worker, result_message, message);
        then(rdram, worker, address_of::func_800173DC);
    } else {
        then(rdram, worker, address_of::func_800177C0);
    }
    write(rdram, round_result_ready, 0);
    wait(rdram, worker, decision_delay);
}

// func_80017A90: the attract demo's watcher: no knock-out ends it, only its
// length or START (back to the main menu).
extern "C" void func_80017A90(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    set_mode_flags(rdram, mode_start_checks_off);
    set_both_inputs_active(rdram, 1);
    const int32_t frames = read(rdram, worker, wait_frames);
    write(rdram, worker, wait_frames, frames + 1);
    if (frames >= demo_frames) {
        next_mode(rdram, demo_end_mode);
        set_mode_flags(rdram, mode_leave);
        delete_object(rdram, worker);
    } else if (start_pressed_by_either(rdram)) {
        set_mode_flags(rdram, mode_leave);
        next_mode(rdram, main_menu_mode);
        delete_object(rdram, worker);
    }
}
