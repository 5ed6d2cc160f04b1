// The end of a match: the continue prompt with its countdown, the match
// continued, game over, leaving the battle and the choice of the ending.

#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int16_t game_over_delay = 30;
constexpr int32_t leave_press_delay = 10;
constexpr uint16_t mode_leaves_from_prompt = 0x0020;
constexpr uint16_t hard_ending_mode = 34;
constexpr uint16_t easy_ending_mode = 37;

bool versus(uint8_t* rdram) { return !is_computer(rdram, 0) && !is_computer(rdram, 1); }

// After a challenger's versus match ran out of continue time, its winner goes
// on as the human of a one-player game.
void winner_goes_on_alone(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t q = round_wins_of(rdram, 1) == read(rdram, option_rounds) ? 1u : 0u;
    call_game(rdram, ctx, func_800194E0, one_player_requests[q]);
    write(rdram, settings_of(1u - q), settings_record::is_computer, 1);
    write(rdram, one_player_opponent, 1u - q);
    for (uint32_t c = 0; c < character_count; c++) {
        set_ladder_byte(rdram, q, static_cast<int32_t>(c), 0);
    }
}

} // namespace

// func_80016C34: after the win pose (190 frames, or START after 10) the
// prompt and its countdown show, and the loser's controller decides.
extern "C" void func_80016C34(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    set_mode_flags(rdram, mode_start_checks_off);
    const int32_t prompt_left = read(rdram, worker, prompt_delay) - 1;
    write(rdram, worker, prompt_delay, prompt_left);
    if (prompt_left != 0) {
        const int32_t press = read(rdram, worker, press_delay) - 1;
        write(rdram, worker, press_delay, press);
        if (press >= 0 || call_game(rdram, ctx, func_800167D4) == 0) {
            return;
        }
    }
    const bool against_computer = is_computer(rdram, 0) || is_computer(rdram, 1);
    const uint32_t prompt = show_message(rdram, ctx, against_computer ? Message::one_player_prompt : Message::versus_prompt);
    put_in_slot(rdram, RoundSlot::prompt, prompt);
    write(rdram, worker, prompt_message, prompt);
    const uint32_t countdown = show_message(rdram, ctx, Message::countdown);
    put_in_slot(rdram, RoundSlot::countdown, countdown);
    write(rdram, worker, countdown_message, countdown);
    set_input_active(rdram, loser_side(rdram), 1);
    then(rdram, worker, address_of::func_80016B6C);
    delete_object(rdram, read(rdram, worker, result_message));
    write(rdram, controller_of(winner_side(rdram)), controller_record::changed, 0);
    write(rdram, worker, result_message, read(rdram, worker, prompt_message));
}

// func_80016B6C: START by the loser continues: a new match against the same
// opponent, who counts as not beaten again.
extern "C" void func_80016B6C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (!start_pressed_by(rdram, loser_side(rdram))) {
        return;
    }
    call_game(rdram, ctx, battle_match_init);
    const int16_t request = read(rdram, game_request);
    for (uint32_t human = 0; human < side_count; human++) {
        if (request == one_player_requests[human]) {
            const uint32_t computer = 1u - human;
            set_ladder_byte(rdram, computer, read(rdram, player_of(computer), player_record::character), 0);
        }
    }
    const uint32_t countdown = read(rdram, worker, countdown_message);
    if (countdown != 0) {
        set_bits(rdram, countdown, game_object::flags, object_hidden);
        then(rdram, countdown, kernel::address_of::task_end);
    }
    call_game(rdram, ctx, func_800162A4, worker);
}

// func_80015F60(countdown): when the continue countdown goes, game over
// follows 30 frames later.
extern "C" void func_80015F60(uint8_t* rdram, morvex_context*) {
    const uint32_t worker = read(rdram, round_worker);
    if (worker == 0) {
        return;
    }
    const uint32_t task = running_task(rdram, worker);
    write(rdram, task, object_task::callback, address_of::func_80016A00);
    write(rdram, task, object_task::flags, task_runs);
    write(rdram, task, object_task::delay, game_over_delay);
}

// func_80016A00: game over: versus goes back to the player selection (after
// a challenger's match, its winner on alone), a one-player game to the main
// menu with both streaks ended.
extern "C" void func_80016A00(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t message = show_message(rdram, ctx, Message::game_over);
    if (versus(rdram)) {
        next_mode(rdram, player_selection_mode);
        if (read(rdram, game_request) == challenger_request) {
            winner_goes_on_alone(rdram, ctx);
        }
    } else {
        next_mode(rdram, main_menu_mode);
        for (uint32_t side = 0; side < side_count; side++) {
            write(rdram, settings_of(side), settings_record::match_streak, 0);
        }
    }
    then(rdram, worker, address_of::func_800168F0);
    write(rdram, worker, press_delay, message != 0 ? leave_press_delay : 0);
    write(rdram, worker, wait_frames, animation_length(rdram, message));
}

// func_800168F0: the wait before leaving the battle for the mode chosen;
// START ends it after the first frames.
extern "C" void func_800168F0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (!countdowns_over(rdram, ctx, worker)) {
        return;
    }
    set_mode_flags(rdram, mode_leave);
    finish(rdram, worker);
    set_mode_flags(rdram, mode_leaves_from_prompt);
    delete_object(rdram, worker);
}

// func_800169C4: the ladder is complete: the ending by difficulty.
extern "C" void func_800169C4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    next_mode(rdram, read(rdram, option_difficulty) <= 0 ? easy_ending_mode : hard_ending_mode);
    then(rdram, worker, address_of::func_800168F0);
}
