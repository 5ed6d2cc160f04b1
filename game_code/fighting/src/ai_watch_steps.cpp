// The computer opponent's plain watch functions: a step lasts while the
// distance, the animation, a timer or the absence of a reaction say so. A
// result above 0 keeps the step, 0 ends it, -1 ends the tactic.

#include "ai_records.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

int16_t frame_of(uint8_t* rdram, uint32_t p) { return read(rdram, object_of(rdram, p), frame); }
int16_t last_of(uint8_t* rdram, uint32_t p) { return read(rdram, playing_state(rdram, p), combat_state_record::last_frame); }
int32_t half_of(uint8_t* rdram, uint32_t p) { return last_of(rdram, p) >> 1; }
bool facing(uint8_t* rdram, uint32_t p) { return !back_turned(rdram, p); }
int32_t distance(uint8_t* rdram) { return read(rdram, models::pair_distance); }
int16_t param(uint8_t* rdram, uint32_t p) { return read(rdram, ai_of(p), ai_state::step_param); }
void set_param(uint8_t* rdram, uint32_t p, int32_t value) { write(rdram, ai_of(p), ai_state::step_param, wrap_s16(value)); }

// Keeps the step while the condition holds, the fighter faces its opponent
// and the opponent's row calls for no interrupting reaction.
int32_t keep_while(uint8_t* rdram, uint32_t p, const Reaction& reaction, bool condition) {
    return condition && facing(rdram, p) && !reaction.interrupting() ? step_keeps : step_ends;
}

void give(morvex_context* ctx, int32_t result) { return_s32(ctx, result); }

} // namespace

// ai_step_approach (p): through the first half of the animation, then while
// the opponent is farther than the parameter.
extern "C" void ai_step_approach(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    if (frame_of(rdram, p) < half_of(rdram, p)) {
        give(ctx, step_keeps);
        return;
    }
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    give(ctx, keep_while(rdram, p, reaction, param(rdram, p) < distance(rdram)));
}

// ai_step_run (p): while the opponent is farther than the parameter.
extern "C" void ai_step_run(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    give(ctx, keep_while(rdram, p, reaction, param(rdram, p) < distance(rdram)));
}

// ai_step_retreat (p): through the first half of the animation, then while
// the opponent is nearer than the parameter.
extern "C" void ai_step_retreat(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    if (frame_of(rdram, p) < half_of(rdram, p)) {
        give(ctx, step_keeps);
        return;
    }
    give(ctx, keep_while(rdram, p, reaction, distance(rdram) < param(rdram, p)));
}

// ai_step_immediate (p): the step ends at once.
extern "C" void ai_step_immediate(uint8_t*, morvex_context* ctx) { give(ctx, step_ends); }

// ai_step_timer (p): for the parameter's frames, less one.
extern "C" void ai_step_timer(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    if (param(rdram, p) == 0) {
        give(ctx, step_ends);
        return;
    }
    set_param(rdram, p, param(rdram, p) - 1);
    give(ctx, keep_while(rdram, p, reaction, param(rdram, p) != 0));
}

// ai_step_anim_half (p): through the first half of the animation.
extern "C" void ai_step_anim_half(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    give(ctx, frame_of(rdram, p) < half_of(rdram, p) ? step_keeps : step_ends);
}

// ai_step_timer_abort (p): for the parameter's frames, then the tactic ends.
extern "C" void ai_step_timer_abort(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    set_param(rdram, p, param(rdram, p) - 1);
    give(ctx, param(rdram, p) > 0 ? step_keeps : tactic_ends);
}

// ai_step_abort (p): the tactic ends at once.
extern "C" void ai_step_abort(uint8_t*, morvex_context* ctx) { give(ctx, tactic_ends); }

// ai_step_move_wait (p): the move plays to its end, while the fighter faces
// the opponent (and, after its first half, no reaction interrupts it).
extern "C" void ai_step_move_wait(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    const int16_t now = frame_of(rdram, p);
    if (now < half_of(rdram, p) && facing(rdram, p)) {
        give(ctx, step_keeps);
        return;
    }
    give(ctx, keep_while(rdram, p, reaction, now < last_of(rdram, p) - 1));
}

// ai_step_lay_down (p): a lying time drawn for the level, then the tactic
// ends (the step becomes ai_step_timer_abort).
extern "C" void ai_step_lay_down(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t level = ai_level_of(rdram, p);
    const uint32_t jitter = static_cast<uint32_t>(static_cast<int32_t>(read(rdram, decision_jitter[level])));
    set_param(rdram, p,
              read(rdram, lie_down_time[level]) + static_cast<int32_t>(call_game(rdram, ctx, guRandom) & jitter));
    write(rdram, ai_of(p), ai_state::step_function, address_of::ai_step_timer_abort);
    give(ctx, step_keeps);
}

// ai_step_block_release (p): the block holds while the opponent's row calls
// for no reaction; a passive one ends the tactic, an interrupting one the step.
extern "C" void ai_step_block_release(uint8_t* rdram, morvex_context* ctx) {
    const Reaction reaction = peek_reaction(rdram, ctx, a0(ctx));
    give(ctx, !reaction.found ? step_keeps : reaction.passive() ? tactic_ends : step_ends);
}

// ai_step_block_loop (p): the step before this one runs again at the next
// advance.
extern "C" void ai_step_block_loop(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t ai = ai_of(a0(ctx));
    write(rdram, ai, ai_state::step_function, 0);
    write(rdram, ai, ai_state::step_cursor, read(rdram, ai, ai_state::step_cursor) - 4);
    give(ctx, step_keeps);
}
