// Transition functions that set or clear the guard flag (state flag 0x10) of
// the other fighter, or of this one.

#include <algorithm>

#include "fighter_records.h"
#include "headings.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t state_guards = 0x100;
constexpr uint32_t state_opens = 0x2;
constexpr int16_t guard_frames = 23;
constexpr int16_t turned_victim_state = 52;
constexpr int16_t hit_states[] = {36, 48, 52, 81, 82, 88, 89, 94, 118, 119, 120, 121};
constexpr int16_t turn_threshold = 257;

} // namespace

// func_800310C8 (fighter object): the opponent's guard flag from its playing
// state (0x100) or its action's set flags (0x10).
extern "C" void func_800310C8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t q = opponent_of(rdram, record_of(rdram, a0(ctx)));
    const bool guards = (state_flags_of(rdram, playing_state(rdram, q)) & state_guards) != 0 ||
                        (read(rdram, read(rdram, q, player_record::action), action_record::set_flags) & guard_flag) != 0;
    if (guards) {
        set_bits(rdram, q, player_record::state_flags, guard_flag);
    } else {
        clear_bits(rdram, q, player_record::state_flags, guard_flag);
    }
}

// player_trans_func_24 (fighter object): the same on the state's last frame but
// one.
extern "C" void player_trans_func_24(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, object, frame) + 1 == read(rdram, playing_state(rdram, p), combat_state_record::last_frame)) {
        call_game(rdram, ctx, func_800310C8, object);
    }
}

// player_trans_func_14 (fighter object), every frame: the opponent guards while
// its state does; this fighter's own guard flag goes after frame 23.
extern "C" void player_trans_func_14(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    if ((state_flags_of(rdram, playing_state(rdram, q)) & state_guards) != 0) {
        set_bits(rdram, q, player_record::state_flags, guard_flag);
    }
    if (read(rdram, object, frame) > guard_frames) {
        clear_bits(rdram, p, player_record::state_flags, guard_flag);
    }
}

// player_trans_func_23 (fighter object), every frame: an opponent in state 52
// is turned (toward this fighter without its guard flag, away with it); once
// the opponent is hit or opens, this fighter gets the guard flag and finishes.
extern "C" void player_trans_func_23(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    const int16_t state = read(rdram, q, player_record::combat_state);
    const bool hit = std::find(std::begin(hit_states), std::end(hit_states), state) != std::end(hit_states);
    if (state == turned_victim_state) {
        const uint32_t victim = object_of(rdram, q);
        if ((read(rdram, q, player_record::state_flags) & guard_flag) == 0) {
            face_opponent(rdram, victim, index_of(rdram, q));
        } else {
            face_away(rdram, victim, index_of(rdram, q));
        }
    }
    if (hit || read(rdram, p, player_record::turn_amount) >= turn_threshold ||
        (state_flags_of(rdram, playing_state(rdram, q)) & state_opens) != 0) {
        set_bits(rdram, p, player_record::state_flags, guard_flag);
        finish(rdram, object);
    }
}
