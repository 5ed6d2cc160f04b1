// The fighter object's per-frame update: back-turned flag, model, motion
// trails, lighting, practice checks, the choice of the next transition by the
// computer opponent or the controller, the hit hold-off and the hit tests of
// the other fighter's attack against this one.

#include "ai_records.h"
#include "game_models/functions.h"
#include "game_modes/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// The same bit that back_turned() in fighter_records.h reads.
constexpr uint32_t back_turned_flag = 0x8;
constexpr uint32_t selection_suspended = 0x100000;
// selection_suspended together with the default_stance bit 0x400: either one stops controller
// selection.
constexpr uint32_t controller_blocked = 0x100400; // suspended, or the default stance in force
constexpr uint32_t demo_blocked = 0x2000;

constexpr int32_t practice_input_display = 16;
constexpr int32_t practice_command_trainer = 18;
constexpr int32_t practice_dummy_trainer = 66;

constexpr int16_t unlit_character = 6;

// Combat-state flags read here.
constexpr uint32_t trail_0_on = 0x40;
constexpr uint32_t trail_1_on = 0x2000;
constexpr uint32_t trail_2_on = 0x800;
constexpr uint32_t trail_3_on = 0x1020;
constexpr uint32_t punch = 0x2040;
constexpr uint32_t kick = 0x1820;
constexpr uint32_t grounded_stance = 0x30400;
constexpr uint32_t never_hit = 0x40000;
constexpr float airborne_height = -100.0f;

// Copies player_check_func_2's answer into bit 0x8 and leaves the other state flags as they are.
void refresh_back_turned(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t p) {
    const uint32_t turned = call_game(rdram, ctx, player_check_func_2, object);
    const uint32_t flags = read(rdram, p, player_record::state_flags);
    write(rdram, p, player_record::state_flags, (flags & ~back_turned_flag) | (turned != 0 ? back_turned_flag : 0));
}

// Window example: trail_first 4 and trail_end 8 light the trails on frames 4 to 7, and only when
// the state's damage is non-zero. Each trail is also told when it is off, so it gets an update
// every frame.
void drive_trails(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t p, uint32_t state) {
    const int16_t f = read(rdram, object, frame);
    const bool window = read(rdram, state, combat_state_record::damage) != 0 &&
                        read(rdram, state, combat_state_record::trail_first) <= f &&
                        f < read(rdram, state, combat_state_record::trail_end);
    const uint32_t flags = state_flags_of(rdram, state);
    const auto trail = [&](FieldArea<0x1458> record, uint32_t bits) {
        call_game(rdram, ctx, hitbox_render_update, p + record.offset, window && (flags & bits) != 0 ? 1 : 0);
    };
    trail(player_record::trail_0, trail_0_on);
    if (read(rdram, p, player_record::has_trail_1) != 0) {
        trail(player_record::trail_1, trail_1_on);
    }
    trail(player_record::trail_2, trail_2_on);
    trail(player_record::trail_3, trail_3_on);
}

// In practice mode, user mode 16 runs func_800338D0 and mode 18 runs func_80033D64. Dummy mode 66
// runs func_80033D64 as well, so it can run twice in one frame.
void practice_checks(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, modes::game_request) != practice_request) {
        return;
    }
    const int32_t user_mode = read(rdram, modes::practice_user_mode);
    if (user_mode == practice_input_display) {
        call_game(rdram, ctx, func_800338D0);
    } else if (user_mode == practice_command_trainer) {
        call_game(rdram, ctx, func_80033D64);
    }
    if (read(rdram, modes::practice_dummy_mode) == practice_dummy_trainer) {
        call_game(rdram, ctx, func_80033D64);
    }
}

// True while the state task has its wait-for-frame flag set; selection waits then.
bool frame_wait_pending(uint8_t* rdram, uint32_t p) {
    const uint32_t task = read(rdram, p, player_record::state_task);
    return (read(rdram, task, object_task::flags) & task_waits_for_frame) != 0;
}

// Whether the controller's new input may pick one of the current successors.
bool may_select(uint8_t* rdram, uint32_t p, bool changed) {
    return changed && read(rdram, p, player_record::exit_list) >= 0 && !frame_wait_pending(rdram, p);
}

// A computer player returns after its own branch, even in demo mode. Only a round end or
// selection_suspended sends it down the controller path. With suspension the auto countdown still
// runs, but controller_blocked then stops any pick.
void choose_next_transition(uint8_t* rdram, morvex_context* ctx, uint32_t p) {
    const uint32_t index = index_of(rdram, p);
    const bool computer = is_computer(rdram, index);
    const bool round_over = read(rdram, modes::round_end_flag) != 0;
    const bool changed = read(rdram, controller_of(index), kernel::controller_record::changed) != 0;

    if (computer && !round_over && (read(rdram, p, player_record::state_flags) & selection_suspended) == 0) {
        if ((read(rdram, p, player_record::state_flags2) & ai_suspended) == 0) {
            call_game(rdram, ctx, ai_update, p);
        }
        if (read(rdram, modes::practice_demo_on) != 0 && may_select(rdram, p, changed) &&
            (read(rdram, p, player_record::state_flags) & demo_blocked) == 0) {
            call_game(rdram, ctx, player_select_transition, p, 0);
        }
        return;
    }
    if (read(rdram, p, player_record::input_ready) == 0 || round_over) {
        return;
    }
    // auto_countdown counts down one per frame and fires a forced pick (argument 1) on the frame
    // it reads 1. Example: 3 reads 3, then 2, then 1 and fires on the third frame, skipping
    // controller input that frame.
    const int16_t countdown = read(rdram, p, player_record::auto_countdown);
    if (countdown != 0) {
        write(rdram, p, player_record::auto_countdown, static_cast<int16_t>(countdown - 1));
        if (countdown == 1) {
            call_game(rdram, ctx, player_select_transition, p, 1);
            return;
        }
    }
    if ((read(rdram, p, player_record::state_flags) & controller_blocked) != 0) {
        return;
    }
    if (may_select(rdram, p, changed)) {
        call_game(rdram, ctx, player_select_transition, p, 0);
    }
}

// The other fighter's attack against this fighter, on every frame of its
// active window: a punch that lands keeps the kick from being tested.
void test_hits(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t p, uint32_t q, uint32_t attack,
               uint32_t attacker) {
    // No test when the pair is farther apart than reach_sum, when this fighter's playing state can
    // never be hit, or while its hit holdoff runs.
    const uint32_t mine = playing_state(rdram, p);
    if (read(rdram, models::pair_distance) > read(rdram, reach_sum) || (state_flags_of(rdram, mine) & never_hit) != 0 ||
        read(rdram, p, player_record::hit_holdoff) != 0) {
        return;
    }
    // The attacker's frame must lie in active_first to active_last, both ends included.
    const int16_t f = read(rdram, attacker, frame);
    if (f < read(rdram, attack, combat_state_record::active_first) ||
        f > read(rdram, attack, combat_state_record::active_last)) {
        return;
    }
    const uint32_t model = model_of(rdram, object);
    // Grounded needs one of the grounded stance bits and root matrix word 13 above -100.0. It
    // chooses between the ground and air checks.
    const bool grounded = (state_flags_of(rdram, mine) & grounded_stance) != 0 &&
                          read(rdram, model, models::model_record::root_world[13]) > airborne_height;
    const uint32_t attack_flags = state_flags_of(rdram, attack);
    if ((attack_flags & punch) != 0) {
        call_game(rdram, ctx, grounded ? check_punch_ground : check_punch_air, p, q);
        // A landed punch sets hit_holdoff, and that stops the kick test in the same frame.
        if (read(rdram, p, player_record::hit_holdoff) != 0) {
            return;
        }
    }
    if ((attack_flags & kick) != 0) {
        call_game(rdram, ctx, grounded ? check_kick_ground : check_kick_air, p, q);
    }
}

} // namespace

// player_update (fighter object): the update callback of both fighters.
extern "C" void player_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t q = opponent_of(rdram, p);
    const uint32_t state = playing_state(rdram, p);
    const uint32_t attack = playing_state(rdram, q);
    const uint32_t attacker = object_of(rdram, q);

    // The back-turned bit is refreshed on both sides of model_update, so model_update and the
    // steps after it each see a current value.
    refresh_back_turned(rdram, ctx, object, p);
    call_game(rdram, ctx, model_update, object);
    refresh_back_turned(rdram, ctx, object, p);
    drive_trails(rdram, ctx, object, p, state);
    if (read(rdram, p, player_record::character) != unlit_character) {
        call_game(rdram, ctx, func_80037E28, object);
    }
    // Under task freeze the model, trails and lighting still update, but selection, holdoff, hit
    // tests and input_ready wait.
    if (read(rdram, kernel::task_freeze) != 0) {
        return;
    }
    practice_checks(rdram, ctx);
    choose_next_transition(rdram, ctx, p);
    // The holdoff is counted down before the tests: a holdoff of 1 becomes 0 here, so test_hits
    // runs in that same frame.
    const int16_t holdoff = read(rdram, p, player_record::hit_holdoff);
    if (holdoff > 0) {
        write(rdram, p, player_record::hit_holdoff, static_cast<int16_t>(holdoff - 1));
    }
    test_hits(rdram, ctx, object, p, q, attack, attacker);
    // Set only on unfrozen frames. The respawn and spawn clear it, so selection starts one frame
    // after them.
    write(rdram, p, player_record::input_ready, 1);
}
