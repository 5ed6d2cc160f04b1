// The computer opponent's frame: the running tactic's watch function, or,
// while idle, turning to face the opponent and deciding on a cadence drawn
// from the difficulty level, or at once when the opponent's situation calls
// for a reaction.

#include "ai_records.h"
#include "game_sdk/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// Set when the animation nears its end with no watch function running. run_tactic then counts down
// one per frame and ends the tactic when the count reaches 0.
constexpr int16_t tactic_timeout = 512;
constexpr uint32_t my_special = 0x4000;
constexpr uint32_t my_late = 0x80;
constexpr uint32_t my_stances = 0x5;
constexpr uint16_t move_turn_low = 98;
constexpr uint16_t move_turn_upright = 95;
constexpr uint32_t object_turn_off = 0x800000;
constexpr uint32_t state_chooses_held = 0x1000;
constexpr uint32_t state_not_practising = 0x200000;
// tactic_ends (-1) has this bit set, so it ends the whole tactic, while 0 only moves to the next
// move or step.
constexpr uint32_t step_result_ends_tactic = 0x8000;

// Runs the step's watch function; a result of 0 or less ends the step, and
// one with bit 0x8000 the whole tactic.
void call_step(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t ai = ai_of(p);
    // p is the watch function's only argument. step_function holds a guest address loaded by
    // ai_setup_action.
    CallArguments(rdram, ctx).u32(p);
    call_function(rdram, ctx, read(rdram, ai, ai_state::step_function));
    const int32_t result = result_s32(ctx);
    if (result > 0) {
        return;
    }
    // Both the function and ai_running are cleared before ai_end_tactic or ai_advance_step.
    // ai_step_move sets ai_running again only when it makes a move.
    write(rdram, ai, ai_state::step_function, 0);
    clear_bits(rdram, p, player_record::state_flags2, ai_running);
    if ((static_cast<uint32_t>(result) & step_result_ends_tactic) != 0) {
        call_game(rdram, ctx, ai_end_tactic, p);
    } else {
        call_game(rdram, ctx, ai_advance_step, p);
    }
}

void run_tactic(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t ai = ai_of(p);
    const int16_t countdown = read(rdram, p, player_record::auto_countdown);
    // While the countdown runs, the watch function still runs each frame. A countdown of 1 drops
    // to 0 and ends the tactic in that same frame.
    if (countdown != 0) {
        write(rdram, p, player_record::auto_countdown, static_cast<int16_t>(countdown - 1));
        if (countdown - 1 != 0) {
            if (read(rdram, ai, ai_state::step_function) != 0) {
                call_step(rdram, ctx, p);
            }
            return;
        }
        // The tactic has idled out.
        call_game(rdram, ctx, ai_end_tactic, p);
        // After an idle-out, a non-negative exit_list together with state_flags 0x1000 lets
        // ai_select_transition start something at once. Success marks the fighter running, so
        // run_tactic handles the next frame.
        if (read(rdram, p, player_record::exit_list) >= 0 &&
            (read(rdram, p, player_record::state_flags) & state_chooses_held) != 0 &&
            call_game(rdram, ctx, ai_select_transition, p) != 0) {
            set_bits(rdram, p, player_record::state_flags2, ai_running);
        }
        return;
    }
    if (read(rdram, ai, ai_state::step_function) != 0) {
        call_step(rdram, ctx, p);
        return;
    }
    const uint32_t object = object_of(rdram, p);
    // For example, with last_frame 40 the countdown starts at frame 39.
    if (read(rdram, object, frame) >= read(rdram, playing_state(rdram, p), combat_state_record::last_frame) - 1) {
        write(rdram, p, player_record::auto_countdown, tactic_timeout);
    }
}

void idle(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t my) {
    const uint32_t object = object_of(rdram, p);
    const uint32_t state_task = read(rdram, p, player_record::state_task);
    if ((read(rdram, state_task, object_task::flags) & task_waits_for_frame) != 0 ||
        (read(rdram, p, player_record::state_flags) & default_stance) != 0) {
        return;
    }
    // Turning needs player_check_func_2 to return 1, my_late to be clear and the object's turn-off
    // bit to be clear. stance_one takes precedence over stance_upright.
    if (call_game(rdram, ctx, player_check_func_2, object) == 1 && (my & my_late) == 0 &&
        (read(rdram, object, game_object::flags) & object_turn_off) == 0) {
        if ((my & stance_one) != 0) {
            call_game(rdram, ctx, ai_force_move, p, move_turn_low);
            return;
        }
        if ((my & stance_upright) != 0) {
            call_game(rdram, ctx, ai_force_move, p, move_turn_upright);
            return;
        }
    }
    // The reaction is looked up on every idle frame that gets this far, including frames that
    // return at the next check.
    const Reaction reaction = peek_reaction(rdram, ctx, p);
    if ((read(rdram, object, game_object::flags) & object_turn_off) != 0 ||
        (read(rdram, p, player_record::state_flags) & state_holds_back) != 0) {
        return;
    }
    const int16_t timer = static_cast<int16_t>(read(rdram, p, player_record::decision_timer) - 1);
    write(rdram, p, player_record::decision_timer, timer);
    // The timer drops by one each idle frame. A decision comes when the timer falls below 1 or an
    // interrupting reaction appears, but only if a stance bit of my is set. A self strategy on the
    // fighter's own row triggers one regardless.
    const bool prompted = (timer < 1 || reaction.interrupting()) && (my & my_stances) != 0;
    const bool own_row = read(rdram, read(rdram, p, player_record::row), transition_row::self_strategy) != no_strategy;
    if (!prompted && !own_row) {
        return;
    }
    const uint32_t level = ai_level_of(rdram, p);
    const uint32_t jitter = static_cast<uint32_t>(static_cast<int32_t>(read(rdram, decision_jitter[level])));
    // The new timer is decision_interval[level] plus a random value masked by the jitter. For
    // example, an interval of 30 and a jitter of 15 give 30 to 45 frames.
    write(rdram, p, player_record::decision_timer,
          wrap_s16(read(rdram, decision_interval[level]) + static_cast<int32_t>(call_game(rdram, ctx, guRandom) & jitter)));
    const uint32_t noreact = (read(rdram, p, player_record::state_flags) & state_not_practising) != 0 ? 1 : 0;
    if (call_game(rdram, ctx, ai_decide, p, noreact) == 0) {
        // A failed decision zeroes the timer, so the next idle frame counts it to -1 and tries
        // again.
        write(rdram, p, player_record::decision_timer, 0);
    }
}

} // namespace

// ai_update (p): once per frame for a computer fighter that can act.
extern "C" void ai_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    // A fighter with zero health does nothing.
    if (health_of(rdram, p) == 0) {
        return;
    }
    const uint32_t my = my_state_flags(rdram, p);
    if ((my & my_special) == 0) {
        // impact_count resets whenever the playing state lacks flag 0x4000.
        write(rdram, ai_of(p), ai_state::impact_count, 0);
    }
    // ai_running chooses between continuing a tactic and idling.
    if ((read(rdram, p, player_record::state_flags2) & ai_running) != 0) {
        run_tactic(rdram, ctx, p);
    } else {
        idle(rdram, ctx, p, my);
    }
}
