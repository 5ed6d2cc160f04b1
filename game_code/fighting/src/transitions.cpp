// Making a transition: the one way a fighter changes what it does. The row
// names an action (state flags and the callbacks that drive the fighter) and a
// combat state; the animation itself changes later, when the state task enters
// the state (directly, or after an interposed animation).

#include "fighter_records.h"
#include "game_models/functions.h"
#include "game_modes/functions.h"
#include "move_graph.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// Set in state_flags2 when the diversion's frame bound has already been reached, so the interposed
// state's callback is restarted at once instead of waiting.
constexpr uint32_t diverted_state_plays = 0x20000;
constexpr uint32_t object_new_transition_clears = 0x800;
// Each transition raises the opponent's hit_holdoff to at least 3 but never lowers a larger value.
constexpr int16_t opponent_min_holdoff = 3;

// The first diversion of the state being left that leads into `target`, or 0.
uint32_t find_diversion(uint8_t* rdram, uint32_t p, int16_t old, int16_t target) {
    // The diversion index holds one span per combat state, indexed by the state being left:
    // leaving state 4 reads the span at diversion_index + 4 * diversion_span::size.
    const uint32_t span = read(rdram, p, player_record::diversion_index) + diversion_span::size * static_cast<uint32_t>(old);
    const int16_t first = read(rdram, span, diversion_span::first);
    const int32_t count = read(rdram, span, diversion_span::count);
    const uint32_t records = read(rdram, p, player_record::diversion_records);
    // Scans `count` records from index `first` in the shared record array; a zero or negative
    // count returns 0, and the first matching target wins. A target of -1 (state kept) is searched
    // like any other value.
    for (int32_t i = 0; i < count; i++) {
        const uint32_t record = records + diversion_record::size * static_cast<uint32_t>(first + i);
        if (read(rdram, record, diversion_record::target) == target) {
            return record;
        }
    }
    return 0;
}

// The animation task and the state task for the new action: directly, or
// through an interposed combat state played first.
void install_callbacks(uint8_t* rdram, uint32_t p, uint32_t object, uint32_t action, int16_t old, int16_t target) {
    const uint32_t animation_task = read(rdram, p, player_record::animation_task);
    const uint32_t state_task = read(rdram, p, player_record::state_task);
    const uint32_t animation_mode = read(rdram, action, action_record::animation_mode);
    const uint32_t diversion = find_diversion(rdram, p, old, target);
    // With no diversion, the state task is restarted with anim_change_combat_state only when a new
    // state is entered; for target < 0 the caller restarts it with the action's state callback
    // instead.
    if (diversion == 0) {
        restart(rdram, animation_task, animation_mode);
        if (target >= 0) {
            restart(rdram, state_task, address_of::anim_change_combat_state);
        }
        return;
    }
    const int16_t bound = read(rdram, diversion, diversion_record::frame_bound);
    // Before the bound frame, the state task sleeps until the object reaches `bound` and then runs
    // anim_apply_diverted_combat_state. At or past the bound, that callback starts now and
    // state_flags2 records it.
    if (read(rdram, object, frame) < bound) {
        set_bits(rdram, state_task, object_task::flags, task_waits_for_frame);
        write(rdram, state_task, object_task::wake, bound);
        write(rdram, state_task, object_task::pending_flags, task_runs);
        write(rdram, state_task, object_task::pending_callback, address_of::anim_apply_diverted_combat_state);
    } else {
        restart(rdram, state_task, address_of::anim_apply_diverted_combat_state);
        set_bits(rdram, p, player_record::state_flags2, diverted_state_plays);
    }
    // With a diversion the animation task ends, and the action's animation mode is stored in the
    // state task rather than started.
    restart(rdram, animation_task, kernel::address_of::task_end);
    // Both fields are widened with their sign, so a -1 stays -1 in the 32-bit slots.
    write(rdram, state_task, state_task::target_start,
          static_cast<uint32_t>(static_cast<int32_t>(read(rdram, diversion, diversion_record::target_start))));
    write(rdram, state_task, state_task::interposed_state,
          static_cast<uint32_t>(static_cast<int32_t>(read(rdram, diversion, diversion_record::interposed))));
    write(rdram, state_task, state_task::next_animation_mode, animation_mode);
}

// A state whose cut-in starts with the transition hands the camera its
// animation now.
void start_camera_cut_in(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t object, uint32_t state) {
    const int16_t cut_in = read(rdram, state, combat_state_record::camera_state);
    // Only a state with a cut-in (camera_state >= 0) whose camera_start is exactly -1 starts it
    // here; any other state returns.
    if (cut_in < 0 || read(rdram, state, combat_state_record::camera_start) != -1) {
        return;
    }
    const uint32_t camera = read(rdram, models::camera_object);
    // The camera's state is saved before its animation is replaced.
    call_game(rdram, ctx, camera_save_state, camera);
    const uint32_t animations = read(rdram, model_of(rdram, object), models::model_record::animation_table);
    const int16_t animation = read(rdram, combat_state_at(rdram, p, cut_in), combat_state_record::animation);
    // Animation table entries are 4 bytes, so animation 3 is read at animations + 12.
    const uint32_t data = read_u32(rdram, animations + 4u * static_cast<uint32_t>(animation));
    call_game(rdram, ctx, camera_set_animation, camera, data);
    // The camera's current task restarts with cutscene playback so the new animation plays.
    restart(rdram, read(rdram, camera, game_object::current_task), models::address_of::camera_cutscene_playback);
}

} // namespace

// player_make_transition (player record, restart flag, transition id): v0 = 1
// when made, 0 when the action's check refused it (nothing is changed then).
// Without the restart flag a transition into the combat state already current
// keeps it playing.
extern "C" void player_make_transition(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const bool restart_state = (a1(ctx) & 0xFF) != 0;
    // Only the low 16 bits of a2 are used, zero-extended: a2 = 0x0001FFFF gives k = 0xFFFF.
    const int32_t k = static_cast<uint16_t>(a2(ctx));
    const uint32_t object = object_of(rdram, p);

    // Transition entries come in pairs. Entry k is the row index, and entry k + 1 is the successor
    // list that becomes current on success.
    const int16_t row_index = transition_entry(rdram, p, k);
    const uint32_t row = row_at(rdram, p, row_index);
    const int16_t action_index = read(rdram, row, transition_row::action_index);
    const uint32_t action = action_at(rdram, p, action_index);
    const int16_t old = read(rdram, p, player_record::combat_state);
    int16_t target = read(rdram, row, transition_row::combat_state);
    // Target -1 keeps the current combat state: no entry into a new state, no combat_state change
    // and no camera cut-in.
    if (target == old && !restart_state) {
        target = -1;
    }

    const uint32_t check = read(rdram, action, action_record::check);
    // The action's check receives the fighter object and runs before any write, so a zero result
    // returns 0 with nothing changed.
    if (check != 0) {
        CallArguments(rdram, ctx).u32(object);
        call_function(rdram, ctx, check);
        if (result_u32(ctx) == 0) {
            return_u32(ctx, 0);
            return;
        }
    }

    const uint32_t state_task = read(rdram, p, player_record::state_task);
    // The old row is saved before `row` is overwritten.
    write(rdram, p, player_record::previous_row, read(rdram, p, player_record::row));
    write(rdram, p, player_record::row, row);
    // Cleared here because install_callbacks sets target_start only when a diversion exists.
    write(rdram, state_task, state_task::target_start, 0);
    install_callbacks(rdram, p, object, action, old, target);

    // When the state is kept, the action's state callback starts now. When a new state is entered,
    // the callback waits in next_callback while the state task changes the state, and the previous
    // combat state is saved before combat_state is overwritten.
    if (target < 0) {
        restart(rdram, state_task, read(rdram, action, action_record::state_callback));
    } else {
        write(rdram, state_task, state_task::entering_state, static_cast<uint32_t>(target));
        write(rdram, state_task, state_task::next_callback, read(rdram, action, action_record::state_callback));
        write(rdram, p, player_record::previous_combat_state, old);
        write(rdram, p, player_record::combat_state, target);
        start_camera_cut_in(rdram, ctx, p, object, combat_state_at(rdram, p, target));
    }

    // The previous action and flags are saved before being replaced.
    write(rdram, p, player_record::previous_action, read(rdram, p, player_record::action_index));
    const uint32_t old_flags = read(rdram, p, player_record::state_flags);
    write(rdram, p, player_record::previous_state_flags, old_flags);
    write(rdram, p, player_record::action_index, action_index);
    const uint32_t move = move_at(rdram, p, read(rdram, row, transition_row::move_index));
    write(rdram, p, player_record::move, move);
    write(rdram, p, player_record::action, action);
    // The new flags are the action's set_flags plus the old flags that keep_flags selects: set
    // 0x10, keep 0x4, old 0x5 gives 0x14.
    write(rdram, p, player_record::state_flags,
          read(rdram, action, action_record::set_flags) | (old_flags & read(rdram, action, action_record::keep_flags)));
    write(rdram, p, player_record::row_index, row_index);
    write(rdram, p, player_record::transition_id, static_cast<uint16_t>(k));

    // Logged after the record holds the new row, action and flags.
    call_game(rdram, ctx, log_transition_state, p, k);

    const uint32_t q = opponent_of(rdram, p);
    if (read(rdram, q, player_record::hit_holdoff) < opponent_min_holdoff) {
        write(rdram, q, player_record::hit_holdoff, opponent_min_holdoff);
    }

    // player_select_transition measures `since` from this frame to decide chain windows.
    write(rdram, p, player_record::transition_frame, read(rdram, kernel::frame_counter));
    const int16_t delay = read(rdram, move, move_record::animation_delay);
    // A zero delay leaves the animation task's delay unchanged.
    if (delay != 0) {
        write(rdram, read(rdram, p, player_record::animation_task), object_task::delay, delay);
    }
    // player_select_transition takes immediate rows only once this countdown is <= 0.
    write(rdram, p, player_record::auto_countdown, read(rdram, move, move_record::auto_countdown));
    write(rdram, object, forward_factor, read(rdram, move, move_record::forward_factor));
    clear_bits(rdram, object, game_object::flags, object_new_transition_clears);
    // The successor list after entry k becomes current, so the next selection scans the new
    // successors.
    write(rdram, p, player_record::exit_list, transition_entry(rdram, p, k + 1));
    return_u32(ctx, 1);
}
