// Transition functions that turn a fighter: to its away heading at once or
// gradually, to face the opponent near a state's end, a half turn, and the
// opponent turned along the axis.

#include <algorithm>

#include "fighter_records.h"
#include "game_models/functions.h"
#include "headings.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t turning_states[] = {84, 39};
constexpr int32_t turn_limit = 140;

int32_t difference(uint8_t* rdram, morvex_context* ctx, int32_t a, int32_t b) {
    return static_cast<int16_t>(call_game(rdram, ctx, angle_diff, a, b));
}

} // namespace

// player_trans_func_15 (fighter object): turns to the away heading; finishes.
extern "C" void player_trans_func_15(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int32_t h = heading_of(rdram, object);
    const int32_t e = difference(rdram, ctx, toward_heading(rdram, index_of(rdram, record_of(rdram, object))), h);
    const int32_t away = e < 0 ? e + half_turn : e - half_turn;
    set_yaw(rdram, object, yaw_of_heading_zero - h - away);
    finish(rdram, object);
}

// player_trans_func_21 (fighter object), every frame: a harmful opponent
// state sets its guard flag; with the back turned and no guard flag, in the
// states 84 and 39, the fighter turns away from the opponent by at most 140 a
// frame.
extern "C" void player_trans_func_21(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = record_of(rdram, a0(ctx));
    const uint32_t q = opponent_of(rdram, p);
    if (read(rdram, playing_state(rdram, q), combat_state_record::damage) != 0) {
        set_bits(rdram, q, player_record::state_flags, guard_flag);
    }
    const uint32_t flags = read(rdram, p, player_record::state_flags);
    const int16_t state = read(rdram, p, player_record::combat_state);
    if (!back_turned(rdram, p) || (flags & guard_flag) != 0 ||
        std::find(std::begin(turning_states), std::end(turning_states), state) == std::end(turning_states)) {
        return;
    }
    const uint32_t index = index_of(rdram, p);
    const uint32_t object = read(rdram, models::fighter_side[index]);
    const int32_t h = heading_of(rdram, object);
    const int32_t d = std::clamp(difference(rdram, ctx, away_heading(rdram, index), h), -turn_limit, turn_limit);
    set_yaw(rdram, object, yaw_of_heading_zero - h - d);
}

// player_trans_func_28 (fighter object), every frame: facing the opponent from
// the state's last frame but one, unless the back is turned.
extern "C" void player_trans_func_28(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (!back_turned(rdram, p) &&
        read(rdram, object, frame) >= read(rdram, playing_state(rdram, p), combat_state_record::last_frame) - 1) {
        face_opponent(rdram, object, index_of(rdram, p));
    }
}

// func_80030C68 (fighter object): a half turn.
extern "C" void func_80030C68(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    set_yaw(rdram, object, turned_around(read(rdram, object, yaw)));
}

// func_80030F5C (fighter object): the opponent turns to the axis + 2048 (the
// toward heading of player 1, the away heading of player 2).
extern "C" void func_80030F5C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t victim = object_of(rdram, opponent_of(rdram, record_of(rdram, a0(ctx))));
    const int32_t h = heading_of(rdram, victim);
    const int32_t d = difference(rdram, ctx, read(rdram, models::pair_angle), h);
    const int32_t turned = d < 0 ? d - half_turn : d + half_turn;
    set_yaw(rdram, victim, yaw_of_heading_zero - h - turned);
}
