// The round won or drawn: the poses and messages, the count of round wins and
// what follows a won match, the wait for the next round, and the controller
// that decides in the prompts.

#include "battle_setup.h"
#include "round_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t win_poses[] = {247, 132}; // by bit 0 of the frame counter
constexpr uint32_t draw_pose = 384;
constexpr int32_t pose_margin = 120;          // frames after the pose's last frame
constexpr int32_t shortest_win_pose = 120;
constexpr uint32_t win_message_delay = 6;
constexpr int32_t restart_press_delay = 10;
constexpr int32_t prompt_frames = 190;
constexpr int32_t draw_frames = 245;
constexpr int16_t draw_message_delay = 5;
constexpr int16_t unlit_exempt_character = 6;
constexpr uint32_t win_cleared_flags = 0x08800000;

void set_countdowns(uint8_t* rdram, uint32_t worker, int32_t wait) {
    write(rdram, worker, wait_frames, wait);
    write(rdram, worker, press_delay, restart_press_delay);
    write(rdram, worker, prompt_delay, prompt_frames);
}

void clear_positions(uint8_t* rdram, uint32_t object) {
    for (uint32_t i = 3; i-- > 0;) {
        write(rdram, object, game_object::position[i], 0);
    }
}

// The pose of a won match: the match count, the statistics, the ladder.
uint32_t after_won_match(uint8_t* rdram, morvex_context* ctx, uint32_t p, bool draw) {
    if (!draw) {
        const uint32_t w = winner_side(rdram);
        const uint32_t settings = settings_of(w);
        write(rdram, settings, settings_record::match_streak,
              static_cast<int16_t>(read(rdram, settings, settings_record::match_streak) + 1));
        write(rdram, settings_of(1u - w), settings_record::match_streak, 0);
    }
    const auto count = [&](uint32_t side, Field<uint16_t> field) {
        const int16_t character = character_of(rdram, side);
        if (character < 0 || static_cast<uint32_t>(character) >= character_count) {
            return;
        }
        const uint32_t entry = character_stats.address + character_stats_entry::size * static_cast<uint32_t>(character);
        write(rdram, entry, field, static_cast<uint16_t>(read(rdram, entry, field) + 1));
    };
    count(p, character_stats_entry::won);
    count(1u - p, character_stats_entry::lost);
    write(rdram, new_match_flag, 1);

    const int16_t request = read(rdram, game_request);
    if (request == 20 || request == challenger_request) {
        return address_of::func_80016C34;
    }
    if (request == request_demo) {
        next_mode(rdram, main_menu_mode);
        return address_of::func_80016880;
    }
    if (!is_one_player(request)) {
        return address_of::func_80016880;
    }
    if (is_computer(rdram, p)) {
        return address_of::func_80016C34;
    }
    const uint32_t opponent = 1u - p;
    set_ladder_byte(rdram, opponent, read(rdram, player_of(opponent), player_record::character), 1);
    const int32_t next = static_cast<int32_t>(call_game(rdram, ctx, func_8001E188, opponent));
    if (next == -1) {
        return address_of::func_800169C4;
    }
    next_mode(rdram, player_selection_mode);
    return address_of::func_800168F0;
}

} // namespace

namespace quellmar::modes {

void set_ladder_byte(uint8_t* rdram, uint32_t side, int32_t character, uint8_t value) {
    if (character < 0 || static_cast<uint32_t>(character) >= character_count) {
        return;
    }
    write_u8(rdram, fighting::ladder_progress.address + character_count * side + static_cast<uint32_t>(character), value);
}

bool countdowns_over(uint8_t* rdram, morvex_context* ctx, uint32_t worker) {
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, player_of(side), player_record::auto_countdown, 0);
    }
    const int32_t press = read(rdram, worker, press_delay) - 1;
    write(rdram, worker, press_delay, press);
    if (press < 0 && call_game(rdram, ctx, func_800167D4) != 0) {
        return true;
    }
    const int32_t frames = read(rdram, worker, wait_frames) - 1;
    write(rdram, worker, wait_frames, frames);
    return frames < 0;
}

} // namespace quellmar::modes

// func_8001675C(player, move, minimum): the pose taken now, and the frames to
// wait for it: its combat state's last frame and a margin, at least `minimum`.
extern "C" void func_8001675C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t move = a1(ctx);
    const int32_t minimum = static_cast<int32_t>(a2(ctx));
    call_game(rdram, ctx, player_apply_move, p, move, 1);
    const uint32_t state = read(rdram, read(rdram, p, player_record::state_task), fighting::state_task::entering_state);
    const uint32_t record = read(rdram, p, player_record::combat_states) + fighting::combat_state_record::size * state;
    const int32_t wait = read(rdram, record, fighting::combat_state_record::last_frame) + pose_margin;
    return_s32(ctx, wait > minimum ? wait : minimum);
}

// func_80016F6C: the winner poses in the centre of the arena with its
// message, the loser hidden; the count of round wins decides the next step.
extern "C" void func_80016F6C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t w = winner_side(rdram);
    const uint32_t winner = player_of(w);
    const uint32_t loser = player_of(1u - w);
    const uint32_t move = win_poses[read(rdram, kernel::frame_counter) & 1];
    const int32_t pose_wait = static_cast<int32_t>(call_game(rdram, ctx, func_8001675C, winner, move, shortest_win_pose));
    call_game(rdram, ctx, func_80016264);
    const uint32_t message = call_game(rdram, ctx, draw_win_message,
                                       static_cast<int32_t>(read(rdram, winner, player_record::character)),
                                       win_message_delay, w);
    put_in_slot(rdram, RoundSlot::winner, message);
    write(rdram, worker, result_message, message);
    const uint32_t next = call_game(rdram, ctx, handle_player_win, w, 0);
    set_countdowns(rdram, worker, pose_wait + pose_margin);
    then(rdram, worker, next);
    clear_mode_flags(rdram, mode_knock_out_slow_motion);
    const uint32_t winner_object = read(rdram, winner, player_record::object);
    const uint32_t loser_object = read(rdram, loser, player_record::object);
    set_bits(rdram, loser_object, game_object::flags, object_hidden);
    clear_positions(rdram, winner_object);
    clear_positions(rdram, loser_object);
    write(rdram, fighter_object(rdram, 0), game_object::angles[1], 0);
    mark_fighters(rdram, fighter_in_scene);
    aim_camera_at_centre(rdram);
    if (character_of(rdram, w) != unlit_exempt_character) {
        set_bits(rdram, winner_object, game_object::flags, object_unlit);
    }
    clear_bits(rdram, winner_object, game_object::flags, win_cleared_flags);
}

// func_800171EC: both fighters pose; each gains a round win, and a fighter
// whose win ends the match decides the next step (fighter 1 last, so a double
// knock-out that ends the match for both goes where fighter 1's win leads).
extern "C" void func_800171EC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t message = show_message(rdram, ctx, Message::draw);
    if (message != 0) {
        wait(rdram, message, draw_message_delay);
    }
    put_in_slot(rdram, RoundSlot::draw, message);
    for (uint32_t side = 0; side < side_count; side++) {
        call_game(rdram, ctx, func_8001675C, player_of(side), draw_pose, 0);
    }
    uint32_t next = address_of::func_80016880;
    for (uint32_t side = 0; side < side_count; side++) {
        const int16_t wins = round_wins_of(rdram, side);
        if (wins + 1 == read(rdram, option_rounds)) {
            next = call_game(rdram, ctx, handle_player_win, side, 1);
        } else {
            write(rdram, settings_of(side), settings_record::round_wins, static_cast<int16_t>(wins + 1));
        }
    }
    set_countdowns(rdram, worker, draw_frames);
    write(rdram, worker, result_message, message);
    then(rdram, worker, next);
}

// handle_player_win(p, draw): one more round win for p; answers the next step
// of the round worker: the next round, or when the match is won the continue
// prompt, the wait before the next ladder opponent or the ending.
extern "C" void handle_player_win(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const bool draw = a1(ctx) != 0;
    const uint32_t settings = settings_of(p);
    const int16_t wins = static_cast<int16_t>(read(rdram, settings, settings_record::round_wins) + 1);
    write(rdram, settings, settings_record::round_wins, wins);
    if (wins != read(rdram, option_rounds)) {
        return_u32(ctx, address_of::func_80016880);
        return;
    }
    return_u32(ctx, after_won_match(rdram, ctx, p, draw));
}

// func_80016880: the wait before the next round; START ends it once the
// first frames are over.
extern "C" void func_80016880(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (countdowns_over(rdram, ctx, worker)) {
        call_game(rdram, ctx, func_800162A4, worker);
    }
}

// func_800167D4: START of the deciding controller in this frame: the round
// winner's, or in a one-player game the human's when the computer won (its
// controller is switched on for the prompt).
extern "C" void func_800167D4(uint8_t* rdram, morvex_context* ctx) {
    uint32_t side = winner_side(rdram);
    if (is_one_player(read(rdram, game_request)) && is_computer(rdram, side)) {
        side = 1u - side;
        set_input_active(rdram, side, 1);
    }
    return_u32(ctx, start_pressed_by(rdram, side) ? 1u : 0u);
}
