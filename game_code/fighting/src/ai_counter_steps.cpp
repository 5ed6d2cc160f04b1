// The computer opponent under attack: each impact it takes picks a counter
// step, aggressive or defensive by a chance set by the difficulty, that
// answers reactions and, when aggressive, looks for an opening to attack.

#include "ai_counters.h"
#include "ai_records.h"
#include "game_modes/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int32_t always = 100;
constexpr uint32_t levels_in_table = 7; // level 6 and above share the last column
constexpr int32_t aggression[2][levels_in_table] = {
    {20, 40, 40, 60, 60, 80, always},         // option_difficulty 0
    {20, 40, 80, 80, always, always, always}, // 1 or 2
};

bool aggressive(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    return call_game(rdram, ctx, func_8001D1F8, p) != 0;
}

// The part all four counters share: the parameter counts down, and while the
// impacts are below the level's limit a reaction of the counter's kind is
// answered at once. True when it was.
bool answer_reaction(uint8_t* rdram, morvex_context* ctx, uint32_t p, Stance stance) {
    const uint32_t ai = ai_of(p);
    write(rdram, ai, ai_state::step_param, static_cast<int16_t>(read(rdram, ai, ai_state::step_param) - 1));
    if (read(rdram, ai, ai_state::impact_count) >= read(rdram, impact_limit[ai_level_of(rdram, p)])) {
        return false;
    }
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    if (!reaction.interrupting()) {
        return false;
    }
    const bool low = (reaction.flags & reaction_low) != 0;
    if (stance == Stance::stand && !low) {
        call_game(rdram, ctx, player_force_move, p, move_counter_high, 1);
        return true;
    }
    if (stance == Stance::crouch && low) {
        call_game(rdram, ctx, player_force_move, p, move_counter_low, 1);
        return true;
    }
    return false;
}

int32_t defensive_counter(uint8_t* rdram, morvex_context* ctx, uint32_t p, Stance stance) {
    answer_reaction(rdram, ctx, p, stance);
    return step_keeps;
}

// An opening ends the tactic (and the hold-back), so that the next idle frame
// decides an attack.
int32_t aggressive_counter(uint8_t* rdram, morvex_context* ctx, uint32_t p, Stance stance) {
    if (answer_reaction(rdram, ctx, p, stance)) {
        return step_keeps;
    }
    const uint32_t q = opponent_of(rdram, p);
    if ((read(rdram, q, player_record::state_flags) & projectile_out) != 0) {
        return step_keeps;
    }
    if (stance == Stance::crouch && !aggressive(rdram, ctx, p)) {
        return step_keeps;
    }
    if (!opponent_open(rdram, q)) {
        return step_keeps;
    }
    clear_bits(rdram, p, player_record::state_flags, state_holds_back);
    return tactic_ends;
}

// An impact: the try count starts again and the step becomes the counter
// of the other stance, run at once.
void impact(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t if_aggressive, uint32_t if_defensive) {
    const uint32_t ai = ai_of(p);
    write(rdram, ai, ai_state::impact_count, static_cast<int16_t>(read(rdram, ai, ai_state::impact_count) + 1));
    write(rdram, ai, ai_state::try_count, 0);
    const uint32_t counter = aggressive(rdram, ctx, p) ? if_aggressive : if_defensive;
    write(rdram, ai, ai_state::step_function, counter);
    CallArguments(rdram, ctx).u32(p);
    call_function(rdram, ctx, counter);
}

} // namespace

// func_8001D1F8 (p): v0 = 1 (aggressive) with the chance that the difficulty
// option and the level give, else 0.
extern "C" void func_8001D1F8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const int16_t option = read(rdram, modes::option_difficulty);
    if (option != 0 && option != 1 && option != 2) {
        return_u32(ctx, 1);
        return;
    }
    const uint32_t level = ai_level_of(rdram, p);
    const int32_t chance = aggression[option == 0 ? 0 : 1][level < levels_in_table ? level : levels_in_table - 1];
    if (chance == always) {
        return_u32(ctx, 1);
        return;
    }
    return_u32(ctx, static_cast<int32_t>(call_game(rdram, ctx, guRandom) % 100) < chance ? 1 : 0);
}

extern "C" void ai_step_counter_def_stand(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, defensive_counter(rdram, ctx, a0(ctx), Stance::stand));
}

extern "C" void ai_step_counter_def_crouch(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, defensive_counter(rdram, ctx, a0(ctx), Stance::crouch));
}

extern "C" void ai_step_counter_agg_stand(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, aggressive_counter(rdram, ctx, a0(ctx), Stance::stand));
}

extern "C" void ai_step_counter_agg_crouch(uint8_t* rdram, morvex_context* ctx) {
    return_s32(ctx, aggressive_counter(rdram, ctx, a0(ctx), Stance::crouch));
}

// ai_step_stand_impact (p): a hit taken standing is countered crouched.
extern "C" void ai_step_stand_impact(uint8_t* rdram, morvex_context* ctx) {
    impact(rdram, ctx, a0(ctx), address_of::ai_step_counter_agg_crouch, address_of::ai_step_counter_def_crouch);
}

// ai_step_crouch_impact (p): a hit taken crouched is countered standing.
extern "C" void ai_step_crouch_impact(uint8_t* rdram, morvex_context* ctx) {
    impact(rdram, ctx, a0(ctx), address_of::ai_step_counter_agg_stand, address_of::ai_step_counter_def_stand);
}
