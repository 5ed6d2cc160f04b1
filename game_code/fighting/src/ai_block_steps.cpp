// The computer opponent blocking: how many tries a block holds before the
// next step, and when a block is left (the opponent turned its back, or an
// opening shows while the block runs out).

#include "ai_counters.h"
#include "ai_records.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int32_t left_block = 255; // the step goes on; the combat state is now the one after the block
constexpr int16_t block_hold_after_try = 90;
constexpr int16_t late_in_block = 20;
constexpr uint32_t opponent_turned = 0x8;
constexpr uint32_t opponent_suspended = 0x100000;

// A try: once the tries pass a threshold drawn for the level (or the opponent
// stops acting), the next step is loaded and its first move played. An empty
// random range gives the base alone (the game divides by it and stops).
int32_t block_try(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t ai = ai_of(p);
    const int16_t tries = static_cast<int16_t>(read(rdram, ai, ai_state::try_count) + 1);
    write(rdram, ai, ai_state::try_count, tries);
    const uint32_t level = ai_level_of(rdram, p);
    const int32_t range = read(rdram, block_try_range[level]);
    const int32_t random = static_cast<int32_t>(call_game(rdram, ctx, guRandom));
    const int32_t spread = range == 0 ? 0 : divide_s32(random, range).remainder;
    const int16_t threshold = wrap_s16(read(rdram, block_try_base[level]) + spread);
    const uint32_t q = opponent_of(rdram, p);
    if (threshold >= tries && (read(rdram, q, player_record::state_flags) & opponent_suspended) == 0) {
        return tactic_ends;
    }
    write(rdram, ai, ai_state::step_cursor, read(rdram, ai, ai_state::step_cursor) + 2);
    call_game(rdram, ctx, ai_setup_action, p, ai);
    call_game(rdram, ctx, ai_step_move, p);
    write(rdram, ai, ai_state::step_param, block_hold_after_try);
    return step_keeps;
}

// The block holds while its time lasts. Once it has run out the step ends:
// an interrupting reaction was answered before, a passive one ends it, and so
// does the absence of any (where the game reads the flags of a strategy it did
// not find).
int32_t block_running_out(uint8_t* rdram, uint32_t p) {
    return read(rdram, ai_of(p), ai_state::step_param) > 0 ? step_keeps : step_ends;
}

int32_t block_exit(uint8_t* rdram, morvex_context* ctx, uint32_t p, Stance stance) {
    if ((read(rdram, p, player_record::state_flags) & state_holds_back) != 0) {
        return step_keeps;
    }
    const uint32_t ai = ai_of(p);
    const uint32_t q = opponent_of(rdram, p);
    const uint32_t opponent_flags = read(rdram, q, player_record::state_flags);
    if (read(rdram, ai, ai_state::impact_count) >= read(rdram, impact_limit[ai_level_of(rdram, p)]) &&
        (opponent_flags & projectile_out) == 0) {
        return step_ends;
    }
    write(rdram, ai, ai_state::step_param, static_cast<int16_t>(read(rdram, ai, ai_state::step_param) - 1));
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    if (reaction.interrupting()) {
        const bool low = (reaction.flags & reaction_low) != 0;
        if (stance == Stance::stand && low) {
            call_game(rdram, ctx, player_force_move, p, move_counter_low, 1);
        } else if (stance == Stance::crouch && !low) {
            call_game(rdram, ctx, player_force_move, p, move_counter_high, 1);
        }
        return step_keeps;
    }
    if (stance == Stance::crouch) {
        if ((opponent_flags & opponent_turned) != 0) {
            write(rdram, p, player_record::combat_state, state_after_block_low);
            return tactic_ends;
        }
        return block_running_out(rdram, p);
    }
    const bool late = (opponent_flags & projectile_out) == 0 &&
                      read(rdram, ai, ai_state::step_param) < late_in_block && opponent_open(rdram, q);
    if ((opponent_flags & opponent_turned) != 0 || late) {
        write(rdram, p, player_record::combat_state, state_after_block_high);
        return left_block;
    }
    return block_running_out(rdram, p);
}

} // namespace

extern "C" void ai_step_stand_block_try(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, block_try(rdram, ctx, a0(ctx)));
}

extern "C" void ai_step_crouch_block_try(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, block_try(rdram, ctx, a0(ctx)));
}

extern "C" void ai_step_stand_block_exit(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, block_exit(rdram, ctx, a0(ctx), Stance::stand));
}

extern "C" void ai_step_crouch_block_exit(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, block_exit(rdram, ctx, a0(ctx), Stance::crouch));
}
