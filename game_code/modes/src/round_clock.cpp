// The round clock on its two HUD digits, the poses at the end of a scene
// decided by health, the worker that leaves such a scene, and the removal of
// the effect chain when a round ends.

#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int16_t clock_first_wait = 120; // the round worker's wait once the clock runs
constexpr int16_t second = 60;
constexpr int16_t highest_digit = 9;
constexpr uint32_t winner_pose = 132;
constexpr uint32_t other_pose = 384;
constexpr int32_t scene_end_frames = 240;
constexpr uint32_t chain_cleared_flags = 0x04000000;
constexpr uint32_t chain_words = 13; // the object's words from +0x90

constexpr Field<uint32_t> units_digit{game_object::kind_words.offset};
constexpr Field<int32_t> scene_end_wait{game_object::kind_words.offset};

int16_t digit(uint8_t* rdram, uint32_t object) { return read(rdram, object, game_object::timer); }
void show_digit(uint8_t* rdram, uint32_t object, int16_t value) { write(rdram, object, game_object::timer, value); }

void remove_from_chain(uint8_t* rdram, uint32_t object) {
    write(rdram, object, game_object::flags,
          (read(rdram, object, game_object::flags) | object_delete) & ~chain_cleared_flags);
    write(rdram, kernel::hud_label_counter, read(rdram, kernel::hud_label_counter) + 1);
    write(rdram, kernel::hud_digit_counter, read(rdram, kernel::hud_digit_counter) + 1);
}

} // namespace

// func_80028FCC: starts the clock (not in practice, not without a clock
// setting); the round worker then first looks 120 frames later.
extern "C" void func_80028FCC(uint8_t* rdram, morvex_context*) {
    if (read(rdram, game_request) == request_practice || read(rdram, option_timer) == 0) {
        return;
    }
    const uint32_t clock = read(rdram, kernel::hud_option_element);
    if (clock != 0) {
        const uint32_t task = running_task(rdram, clock);
        write(rdram, task, object_task::callback, address_of::func_80028F38);
        write(rdram, task, object_task::delay, 0);
        write(rdram, task, object_task::flags, task_runs);
    }
    const uint32_t worker = read(rdram, round_worker);
    if (worker != 0) {
        wait(rdram, worker, clock_first_wait);
    }
}

// func_80028F38(clock): one second less; at 00 the round ends. A round ended
// otherwise stops the clock after this tick.
extern "C" void func_80028F38(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t tens = a0(ctx);
    if (read(rdram, round_end_flag) != 0) {
        finish(rdram, tens);
    }
    wait(rdram, tens, second);
    const uint32_t units = read(rdram, tens, units_digit);
    show_digit(rdram, units, static_cast<int16_t>(digit(rdram, units) - 1));
    if (digit(rdram, units) >= 0) {
        return;
    }
    show_digit(rdram, units, highest_digit);
    show_digit(rdram, tens, static_cast<int16_t>(digit(rdram, tens) - 1));
    if (digit(rdram, tens) >= 0) {
        return;
    }
    show_digit(rdram, tens, 0);
    write(rdram, round_end_flag, 1);
    show_digit(rdram, units, 0);
    finish(rdram, tens);
}

// func_80028E84: the fighter with more health strikes the winner's pose, the
// other (both, when even) the other pose.
extern "C" void func_80028E84(uint8_t* rdram, morvex_context* ctx) {
    const int16_t h0 = health_of(rdram, 0);
    const int16_t h1 = health_of(rdram, 1);
    call_game(rdram, ctx, player_apply_move, player_of(0), h0 > h1 ? winner_pose : other_pose, 1);
    call_game(rdram, ctx, player_apply_move, player_of(1), h0 < h1 ? winner_pose : other_pose, 1);
}

// func_80028890(worker): once both fighters are at rest they pose; 240 frames
// later the mode ends.
extern "C" void func_80028890(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    set_both_inputs_active(rdram, 0);
    const int32_t left = read(rdram, worker, scene_end_wait);
    if (left == 0) {
        if (read(rdram, player_of(0), player_record::action_index) == 0 &&
            read(rdram, player_of(1), player_record::action_index) == 0) {
            call_game(rdram, ctx, func_80028E84);
            write(rdram, worker, scene_end_wait, scene_end_frames);
        }
        return;
    }
    write(rdram, worker, scene_end_wait, left - 1);
    if (left - 1 == 0) {
        set_mode_flags(rdram, mode_leave);
        finish(rdram, worker);
    }
}

// func_80029044: the effect chain goes: its head and every object its words
// list, up to the first 0.
extern "C" void func_80029044(uint8_t* rdram, morvex_context*) {
    const uint32_t head = read(rdram, kernel::hud_number_label);
    if (head != 0) {
        remove_from_chain(rdram, head);
        for (uint32_t i = 0; i < chain_words; i++) {
            const uint32_t object = read(rdram, head, game_object::kind_words[i]);
            if (object == 0) {
                break;
            }
            remove_from_chain(rdram, object);
        }
    }
    write(rdram, kernel::hud_number_label, 0);
}
