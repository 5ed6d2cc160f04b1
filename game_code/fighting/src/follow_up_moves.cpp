// Transition functions that force a follow-up move on this fighter or the
// opponent at a given frame, and start a character's projectiles or move
// effects.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t projectile_character = 0;
constexpr int16_t second_projectile_character = 9;
constexpr uint16_t turned_escape_move = 383;
constexpr uint16_t escape_move = 382;
constexpr uint16_t mirror_move = 140;
constexpr int16_t escape_delay = 60;
constexpr int16_t mirror_delay = 15;
constexpr uint32_t opponent_grounded = 0x30400;
constexpr uint32_t state_guard_high = 0x200;
constexpr int32_t counter_range = 400;
constexpr uint16_t high_counter_move = 206;
constexpr uint16_t counter_move = 97;

int16_t character_of(uint8_t* rdram, uint32_t object) {
    return read(rdram, record_of(rdram, object), player_record::character);
}

// The character's move effects, or nothing more to do.
void then_move_effects(uint8_t* rdram, uint32_t object) {
    if (read(rdram, move_effect_lists[static_cast<uint32_t>(character_of(rdram, object))]) != 0) {
        then(rdram, object, address_of::func_80031DCC);
    } else {
        finish(rdram, object);
    }
}

} // namespace

// player_trans_func_16 (fighter object), every frame until the state's first
// active frame: the opponent is forced into this character's throw move.
extern "C" void player_trans_func_16(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, object, frame) != read(rdram, playing_state(rdram, p), combat_state_record::active_first)) {
        return;
    }
    const int16_t character = read(rdram, p, player_record::character);
    const uint32_t hold = throw_holds.address + grab_hold::size * static_cast<uint32_t>(character);
    call_game(rdram, ctx, player_force_move, opponent_of(rdram, p),
              static_cast<uint16_t>(read(rdram, hold, grab_hold::victim_move)), 1);
    if (character == projectile_character) {
        then(rdram, object, address_of::player_action_init_projectiles);
    } else {
        then_move_effects(rdram, object);
    }
}

// player_trans_func_17 (fighter object).
extern "C" void player_trans_func_17(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (character_of(rdram, object) == second_projectile_character) {
        then(rdram, object, address_of::player_action_init_projectiles);
    } else {
        then_move_effects(rdram, object);
    }
}

// player_trans_func_18 (fighter object).
extern "C" void player_trans_func_18(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (character_of(rdram, object) == projectile_character) {
        then(rdram, object, address_of::player_action_init_projectiles);
    } else {
        finish(rdram, object);
    }
}

// player_trans_func_25 (fighter object): with the back turned the escape at
// once, else after 60 frames.
extern "C" void player_trans_func_25(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (back_turned(rdram, p)) {
        call_game(rdram, ctx, player_force_move, p, turned_escape_move, 1);
        return;
    }
    wait(rdram, object, escape_delay);
    then(rdram, object, address_of::func_80031F60);
}

// player_trans_func_26 (fighter object): the escape two frames before the end.
extern "C" void player_trans_func_26(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, object, frame) + 2 == read(rdram, playing_state(rdram, p), combat_state_record::last_frame)) {
        then(rdram, object, address_of::func_80031F60);
    }
}

// func_80031F60 (fighter object).
extern "C" void func_80031F60(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, player_force_move, record_of(rdram, a0(ctx)), escape_move, 1);
}

// player_trans_func_27 (fighter object): player 2 of a mirror match waits 15
// frames first.
extern "C" void player_trans_func_27(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const auto character = [&](uint32_t index) {
        return read(rdram, settings_of(index), modes::player_settings_record::character);
    };
    if (character(0) == character(1) && index_of(rdram, p) == 1) {
        wait(rdram, object, mirror_delay);
    }
    then(rdram, object, address_of::func_8003201C);
}

// func_8003201C (fighter object).
extern "C" void func_8003201C(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, player_force_move, record_of(rdram, a0(ctx)), mirror_move, 1);
}

// func_80030D60 (fighter object): waits until two frames after the first frame
// of the state being entered, then watches for a counter.
extern "C" void func_80030D60(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const int16_t first =
        read(rdram, combat_state_at(rdram, p, read(rdram, p, player_record::combat_state)), combat_state_record::first_frame);
    wait(rdram, object, static_cast<int16_t>(first - read(rdram, object, frame) + 2));
    then(rdram, object, address_of::func_80030DA8);
}

// func_80030DA8 (fighter object), every frame: an opponent on the ground close
// by is countered from the state's first active frame.
extern "C" void func_80030DA8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    if ((read(rdram, q, player_record::state_flags) & opponent_grounded) == 0 ||
        read(rdram, models::pair_distance) >= counter_range ||
        read(rdram, object, frame) < read(rdram, playing_state(rdram, p), combat_state_record::active_first)) {
        return;
    }
    const bool high = (state_flags_of(rdram, playing_state(rdram, q)) & state_guard_high) != 0;
    call_game(rdram, ctx, player_force_move, p, high ? high_counter_move : counter_move, 1);
    finish(rdram, object);
}
