// The reset between rounds (and before a continued match): fighters
// respawned and posed afresh, the round's messages gone, the camera's outro
// move started, the clock, health bars, HUD words and win markers set back;
// and the removal of the combat objects a round leaves behind.

#include "battle_setup.h"
#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t lingering_objects = 0x4002;
constexpr int16_t clock_digit_start = 3; // tens digit: 3 × setting + 3
constexpr int32_t left_bar_width = 88;
constexpr int32_t right_bar_width = 80;
constexpr int16_t bar_length = 80;
constexpr int16_t tracking_jerk_start = 2;
constexpr int16_t empty_marker = 12;
constexpr int16_t won_marker = 13;
constexpr int16_t reset_animation_frame = 2;
constexpr uint32_t state_task_paused = 0x4;
constexpr int32_t arena_axis_start = 0x800;
constexpr Field<uint32_t> units_digit{game_object::kind_words.offset};

void set_frame(uint8_t* rdram, uint32_t object, int16_t frame) {
    if (object != 0) {
        write(rdram, object, game_object::timer, frame);
    }
}

uint32_t marker(uint8_t* rdram, uint32_t side, int32_t k) {
    const auto& markers = side == 0 ? kernel::hud_markers_1 : kernel::hud_markers_2;
    return read(rdram, markers[static_cast<uint32_t>(k)]);
}

void delete_round_messages(uint8_t* rdram, uint32_t worker) {
    delete_object(rdram, read(rdram, worker, result_message));
    for (RoundSlot slot : {RoundSlot::winner, RoundSlot::perfect, RoundSlot::prompt, RoundSlot::countdown,
                           RoundSlot::draw, RoundSlot::time_up}) {
        delete_object(rdram, read(rdram, round_messages[static_cast<uint32_t>(slot)]));
    }
}

void restart_camera_outro(uint8_t* rdram) {
    const uint32_t task = running_task(rdram, read(rdram, models::camera_object));
    write(rdram, task, object_task::callback, models::address_of::camera_outro_start);
    write(rdram, task, object_task::delay, 0);
    aim_camera_at_centre(rdram);
    write(rdram, models::cutscene_hold, 0);
}

void reset_clock(uint8_t* rdram) {
    const int16_t setting = read(rdram, option_timer);
    const uint32_t clock = read(rdram, kernel::hud_option_element);
    if (setting == 0 || clock == 0) {
        return;
    }
    set_frame(rdram, clock, static_cast<int16_t>(clock_digit_start * setting + clock_digit_start));
    set_frame(rdram, read(rdram, clock, units_digit), 0);
    then(rdram, clock, kernel::address_of::task_end);
}

// Full bars again: 88 wide on the left, 80 on the right. A bar whose picture
// has no part (the HUD keeps 0 then) is left alone: the game would write
// through address 0.
void reset_health_bars(uint8_t* rdram) {
    namespace part = kernel::sprite_part;
    if (const uint32_t left = read(rdram, kernel::hud_bar_parts[0]); left != 0) {
        const int32_t left_edge = read(rdram, left, part::right) - left_bar_width;
        write(rdram, left, part::x_offset,
              read(rdram, left, part::x_offset) + left_edge - read(rdram, left, part::left));
        write(rdram, left, part::left, left_edge);
    }
    if (const uint32_t right = read(rdram, kernel::hud_bar_parts[1]); right != 0) {
        write(rdram, right, part::right, read(rdram, right, part::left) + right_bar_width);
    }
}

void reset_hud_words(uint8_t* rdram) {
    clear_battle_hud_words(rdram);
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, kernel::hud_bar_lengths[side], bar_length);
        write(rdram, fighting::track_upper[side], 0);
        write(rdram, fighting::track_root[side], 0);
        write(rdram, fighting::track_midpoint[side], 0);
        write(rdram, fighting::track_speed[side], 0);
        write(rdram, fighting::track_accel[side], 0);
        write(rdram, fighting::track_start[side], 0);
        write(rdram, fighting::track_jerk[side], tracking_jerk_start);
    }
}

// The markers of the round just won show it; with no win yet (a new match)
// every marker of the match is empty again.
void reset_win_markers(uint8_t* rdram) {
    const auto all_empty = [&] {
        for (int16_t k = 0; k < read(rdram, option_rounds); k++) {
            set_frame(rdram, marker(rdram, 1, k), empty_marker);
            set_frame(rdram, marker(rdram, 0, k), empty_marker);
        }
    };
    if (read(rdram, round_draw) != 0) {
        if (round_wins_of(rdram, 0) == 0 || round_wins_of(rdram, 1) == 0) {
            all_empty();
            return;
        }
        for (uint32_t side = 0; side < side_count; side++) {
            set_frame(rdram, marker(rdram, side, round_wins_of(rdram, side) - 1), won_marker);
        }
        return;
    }
    const uint32_t w = winner_side(rdram);
    if (round_wins_of(rdram, w) == 0) {
        all_empty();
        return;
    }
    set_frame(rdram, marker(rdram, w, round_wins_of(rdram, w) - 1), won_marker);
}

void pose_fighters_afresh(uint8_t* rdram, morvex_context* ctx) {
    const auto each_object = [&](auto action) {
        for (uint32_t side = 0; side < side_count; side++) {
            action(fighter_object(rdram, side));
        }
    };
    each_object([&](uint32_t object) { write(rdram, object, game_object::timer, reset_animation_frame); });
    each_object([&](uint32_t object) { call_game(rdram, ctx, model_change_animation, object); });
    for (uint32_t side = 0; side < side_count; side++) {
        for (const auto node : {player_record::upper_tracking_node.offset, player_record::root_tracking_node.offset}) {
            call_game(rdram, ctx, func_80012AF4, player_of(side) + node + models::transform_node::local.offset);
        }
    }
    each_object([&](uint32_t object) { call_game(rdram, ctx, model_update_animated_params, object); });
    each_object([&](uint32_t object) {
        write(rdram, object, game_object::field_86, read(rdram, object, game_object::timer));
    });
    for (uint32_t side = 0; side < side_count; side++) {
        clear_bits(rdram, read(rdram, player_of(side), player_record::state_task), object_task::flags, state_task_paused);
    }
}

} // namespace

// func_800162A4(worker): the reset that starts the next round (or the
// continued match); the camera's outro move then runs the next round intro.
extern "C" void func_800162A4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, player_of(side), player_record::combat_state, 0);
    }
    call_game(rdram, ctx, replay_respawn_player, 0);
    call_game(rdram, ctx, replay_respawn_player, 1);
    delete_object(rdram, worker);
    choose_intro_camera(rdram);
    call_game(rdram, ctx, func_80016264);
    call_game(rdram, ctx, battle_round_init);
    call_game(rdram, ctx, func_80021D30);
    delete_round_messages(rdram, worker);
    restart_camera_outro(rdram);
    reset_clock(rdram);
    reset_health_bars(rdram);
    reset_hud_words(rdram);
    reset_win_markers(rdram);
    pose_fighters_afresh(rdram, ctx);
    write(rdram, models::pair_angle, arena_axis_start);
    call_game(rdram, ctx, func_80029130);
}

// func_80016264: every object flagged as lingering combat effect (0x4000) or
// as transient (0x0002) is removed.
extern "C" void func_80016264(uint8_t* rdram, morvex_context*) {
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, game_object::next)) {
        if ((read(rdram, object, game_object::flags) & lingering_objects) != 0) {
            set_bits(rdram, object, game_object::flags, object_delete);
        }
    }
}
