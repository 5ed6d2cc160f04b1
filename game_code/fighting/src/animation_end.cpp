// The end of an action's animation: the controller or the computer opponent
// may choose the next move; otherwise the fighter falls back to its default
// stance (standing or crouched), unlogged.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// Also checked in computer_chooses, where the transition after a finished tactic is tried only
// when this bit is set.
constexpr uint32_t choose_without_input = 0x1000;
constexpr uint32_t mirror_stance_once = 0x08000000;
constexpr uint32_t ai_picked_at_end = 0x8000;
constexpr uint32_t crouched_state = 0x01;
// XOR flips bits 0 and 2 of the playing state's flags; e.g. 0x01 ^ 0x05 = 0x04, so a crouched
// state yields stand_move.
constexpr uint32_t mirror_toggle = 0x05;
constexpr uint16_t crouch_move = 0x140;
constexpr uint16_t stand_move = 0x44;

// Tries the controller's transition only when every gate passes: not already in the default
// stance, input changed or choose_without_input set, a non-negative exit list, and a state task
// not waiting for a frame.
bool controller_chooses(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t flags = read(rdram, p, player_record::state_flags);
    if ((flags & default_stance) != 0) {
        return false;
    }
    const uint32_t controller = controller_of(index_of(rdram, p));
    if ((flags & choose_without_input) == 0 && read(rdram, controller, kernel::controller_record::changed) == 0) {
        return false;
    }
    if (read(rdram, p, player_record::exit_list) < 0) {
        return false;
    }
    const uint32_t task = read(rdram, p, player_record::state_task);
    if ((read(rdram, task, object_task::flags) & task_waits_for_frame) != 0) {
        return false;
    }
    return call_game(rdram, ctx, player_select_transition, p, 1) != 0;
}

// Tries the computer's next step, then its decision; only if both return 0 is the tactic ended and
// a transition tried, flagged with ai_picked_at_end when one is taken.
bool computer_chooses(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    if (call_game(rdram, ctx, ai_advance_step, p) != 0 || call_game(rdram, ctx, ai_decide, p, 1) != 0) {
        return true;
    }
    call_game(rdram, ctx, ai_end_tactic, p);
    if (read(rdram, p, player_record::exit_list) >= 0 &&
        (read(rdram, p, player_record::state_flags) & choose_without_input) != 0 &&
        call_game(rdram, ctx, ai_select_transition, p) != 0) {
        set_bits(rdram, p, player_record::state_flags2, ai_picked_at_end);
        return true;
    }
    return false;
}

void take_default_stance(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    // transition_lock is held only across player_apply_move and released before default_stance is
    // set.
    write(rdram, transition_lock, 1);
    uint32_t flags = state_flags_of(rdram, playing_state(rdram, p));
    // mirror_stance_once is consumed here, so it mirrors only one default stance.
    if ((read(rdram, p, player_record::state_flags) & mirror_stance_once) != 0) {
        clear_bits(rdram, p, player_record::state_flags, mirror_stance_once);
        flags ^= mirror_toggle;
    }
    call_game(rdram, ctx, player_apply_move, p, (flags & crouched_state) != 0 ? crouch_move : stand_move, 0);
    write(rdram, transition_lock, 0);
    // While this bit stays set, controller_chooses returns false on later animation ends.
    set_bits(rdram, p, player_record::state_flags, default_stance);
}

} // namespace

// action_animation_end (fighter object). A computer-controlled fighter takes
// the controller's way once the round is over.
extern "C" void action_animation_end(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = record_of(rdram, a0(ctx));
    // With round_end_flag nonzero, a computer fighter goes through controller_chooses.
    const bool computer = is_computer(rdram, index_of(rdram, p)) && read(rdram, modes::round_end_flag) == 0;
    const bool chosen = computer ? computer_chooses(rdram, ctx, p) : controller_chooses(rdram, ctx, p);
    if (!chosen) {
        take_default_stance(rdram, ctx, p);
    }
}
