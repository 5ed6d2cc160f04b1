// The two selectors of the next transition among the current successors: one
// reads the controller (button rows, immediate rows, buffered choices and the
// default row at the end of the scan), one takes the computer opponent's
// default.

#include "fighter_records.h"
#include "move_graph.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t reads_held_buttons = 0x1000;
constexpr uint16_t any_button = 0xFFFF;
constexpr uint32_t deferred_flags = task_runs | task_pushes_call;

bool make(uint8_t* rdram, morvex_context* ctx, uint32_t p, int32_t position) {
    return call_game(rdram, ctx, player_make_transition, p, 1, position) != 0;
}

// Makes a transition the selectors choose without a button, under the
// transition-logging lock. A default row's successors become the current ones.
bool make_unlogged(uint8_t* rdram, morvex_context* ctx, uint32_t p, int32_t position, bool default_row) {
    write(rdram, transition_lock, 1);
    const bool made = make(rdram, ctx, p, position);
    if (made && default_row) {
        write(rdram, p, player_record::exit_list, transition_entry(rdram, p, position + 1));
    }
    write(rdram, transition_lock, 0);
    return made;
}

// The choice is made near the end of the playing state: the state task waits
// for its last frame but one, then calls anim_apply_deferred_transition.
void buffer_choice(uint8_t* rdram, uint32_t p, int32_t position, uint32_t row, uint32_t state) {
    const uint32_t task = read(rdram, p, player_record::state_task);
    write(rdram, task, state_task::next_callback, static_cast<uint32_t>(position));
    write(rdram, task, state_task::entering_state, row);
    set_bits(rdram, task, object_task::flags, task_waits_for_frame);
    write(rdram, task, object_task::pending_callback, address_of::anim_apply_deferred_transition);
    write(rdram, task, object_task::pending_flags, deferred_flags);
    write(rdram, task, object_task::wake,
          static_cast<int16_t>(read(rdram, state, combat_state_record::last_frame) - 1));
}

struct Scan {
    uint32_t p;
    uint32_t object;
    uint32_t controller;
    uint32_t state;       // the playing combat state
    bool state_is_current; // the playing state is the one `combat_state` names
    uint16_t input;
    int32_t since; // frames since the last transition
};

// May a buffered row wait for the end of the playing state?
bool can_buffer(uint8_t* rdram, const Scan& scan, uint16_t flags) {
    return (flags & row_buffered) != 0 && read(rdram, scan.object, frame) != read(rdram, scan.state, combat_state_record::last_frame) &&
           (read(rdram, scan.p, player_record::state_flags) & state_starts_late) == 0;
}

enum class Outcome { next, made };

// A turned row matched leniently while the back is turned.
Outcome lenient_match(uint8_t* rdram, morvex_context* ctx, const Scan& scan, int32_t position, uint32_t row) {
    if (scan.state_is_current && can_buffer(rdram, scan, read(rdram, row, transition_row::flags))) {
        buffer_choice(rdram, scan.p, position, row, scan.state);
        return Outcome::made;
    }
    if (make(rdram, ctx, scan.p, position)) {
        write(rdram, scan.controller, kernel::controller_record::changed, 1);
        return Outcome::made;
    }
    return Outcome::next;
}

Outcome button_candidate(uint8_t* rdram, morvex_context* ctx, const Scan& scan, int32_t position, uint32_t row) {
    const uint16_t flags = read(rdram, row, transition_row::flags);
    write(rdram, scan.controller, kernel::controller_record::changed, 0);
    if ((flags & row_frame_exact) != 0) {
        const int16_t f = read(rdram, scan.object, frame);
        const bool late = (read(rdram, scan.p, player_record::state_flags) & state_starts_late) != 0;
        if (f != read(rdram, scan.state, combat_state_record::last_frame) &&
            !(late && f == read(rdram, scan.state, combat_state_record::first_frame))) {
            return Outcome::next;
        }
    } else if (can_buffer(rdram, scan, flags)) {
        buffer_choice(rdram, scan.p, position, row, scan.state);
        return Outcome::made;
    } else if ((flags & row_chain_window) != 0) {
        const uint32_t move = move_at(rdram, scan.p, read(rdram, row, transition_row::move_index));
        if (read(rdram, move, move_record::chain_window) < scan.since) {
            return Outcome::next;
        }
    }
    return make(rdram, ctx, scan.p, position) ? Outcome::made : Outcome::next;
}

} // namespace

// player_select_transition (player record, allow default): v0 = 1 when a
// transition was made or buffered.
extern "C" void player_select_transition(uint8_t* rdram, morvex_context* ctx) {
    Scan scan{};
    scan.p = a0(ctx);
    const uint32_t p = scan.p;
    const bool allow_default = (a1(ctx) & 0xFF) != 0;
    scan.object = object_of(rdram, p);
    scan.controller = controller_of(index_of(rdram, p));
    scan.state = playing_state(rdram, p);
    scan.state_is_current = scan.state == combat_state_at(rdram, p, read(rdram, p, player_record::combat_state));
    scan.since = static_cast<int32_t>(read(rdram, kernel::frame_counter) - read(rdram, p, player_record::transition_frame));
    if (read(rdram, modes::round_end_flag) == 0) {
        const bool held = (read(rdram, p, player_record::state_flags) & reads_held_buttons) != 0;
        scan.input = held ? read(rdram, scan.controller, kernel::controller_record::held)
                          : read(rdram, scan.controller, kernel::controller_record::pressed);
    }

    int32_t remembered = -1;
    for (int32_t position = read(rdram, p, player_record::exit_list); transition_entry(rdram, p, position) >= 0;
         position += 2) {
        const uint32_t row = row_at(rdram, p, transition_entry(rdram, p, position));
        const uint16_t flags = read(rdram, row, transition_row::flags);
        const uint16_t masked = scan.input & read(rdram, row, transition_row::input_mask);
        const uint16_t button = read(rdram, row, transition_row::button);

        if ((flags & row_default) != 0) {
            if (default_row_qualifies(rdram, p, flags)) {
                remembered = position;
            }
            continue;
        }
        if ((flags & row_immediate) != 0 && read(rdram, p, player_record::auto_countdown) <= 0) {
            write(rdram, scan.controller, kernel::controller_record::changed, 0);
            if (make_unlogged(rdram, ctx, p, position, false)) {
                return_u32(ctx, 1);
                return;
            }
            continue;
        }
        if (scan.input != 0 && (flags & row_turn_dependent) != 0 && (flags & row_turned) != 0 && back_turned(rdram, p) &&
            (button == 0 || masked == button || (button == any_button && masked != 0))) {
            if (lenient_match(rdram, ctx, scan, position, row) == Outcome::made) {
                return_u32(ctx, 1);
                return;
            }
            continue;
        }
        const bool candidate =
            masked == button && ((flags & row_button) != 0 || ((flags & row_buffered) != 0 && scan.state_is_current));
        if (candidate && button_candidate(rdram, ctx, scan, position, row) == Outcome::made) {
            return_u32(ctx, 1);
            return;
        }
    }

    if (remembered >= 0 && allow_default) {
        write(rdram, scan.controller, kernel::controller_record::changed, 0);
        if (make_unlogged(rdram, ctx, p, remembered, true)) {
            return_u32(ctx, 1);
            return;
        }
    }
    return_u32(ctx, 0);
}

// ai_select_transition (player record): v0 = 1 when the first qualifying
// default row was made; a refused one ends the scan.
extern "C" void ai_select_transition(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    for (int32_t position = read(rdram, p, player_record::exit_list); transition_entry(rdram, p, position) >= 0;
         position += 2) {
        const uint16_t flags = read(rdram, row_at(rdram, p, transition_entry(rdram, p, position)), transition_row::flags);
        if ((flags & row_default) != 0 && default_row_qualifies(rdram, p, flags)) {
            return_u32(ctx, make_unlogged(rdram, ctx, p, position, true) ? 1 : 0);
            return;
        }
    }
    return_u32(ctx, 0);
}
