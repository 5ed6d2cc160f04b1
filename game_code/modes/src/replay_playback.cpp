// The round replay: both fighters respawned at their start positions and the
// logged transitions fed back at their frame distances while the fighters'
// own update animates them. A long round is fast-forwarded to its last 960
// frames; the round's winner can skip the replay with the confirm button.

#include "menu_input.h"
#include "replay_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t replayed_fighter = 0x800000; // state flag: driven by the replay
constexpr uint32_t back_turned = 0x8;
constexpr uint32_t selection_blocked = 0x100400;
constexpr uint32_t task_waits_for_timer = 0x4;
constexpr uint16_t knock_out_slow_motion = 0x200;
constexpr uint32_t display_replay = 0x1;
// Rounds longer than this are fast-forwarded so that only their last 960 frames are shown.
constexpr uint32_t shown_frames = 960;
constexpr int32_t fall_frames = 260; // the loser's time to reach 0 health after the log ends
constexpr int16_t end_wait = 55;
constexpr int16_t start_timer = 2;
constexpr uint32_t arena_axis_start = 0x800;
constexpr int32_t camera_start_z = -400;
constexpr uint32_t worker_priority_replay = static_cast<uint32_t>(-0x7001);
constexpr uint32_t upper_body_matrix = 0x7E8;
constexpr uint32_t root_matrix = 0x900;

uint32_t winner(uint8_t* rdram) { return read(rdram, round_winner) & 1; }

void set_flags(uint8_t* rdram, uint32_t record, uint32_t bits, bool on) {
    const uint32_t flags = read(rdram, record, player_record::state_flags);
    write(rdram, record, player_record::state_flags, on ? flags | bits : flags & ~bits);
}

// back_turned is set exactly when player_check_func_2 answers nonzero for the object, and is
// cleared otherwise.
void face(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t record) {
    set_flags(rdram, record, back_turned, call_game(rdram, ctx, player_check_func_2, object) != 0);
}

// A respawned fighter is posed on the first frame of its opening move.
void pose_for_replay(uint8_t* rdram, morvex_context* ctx, uint32_t side) {
    // The timer is copied into field_86 so that replay_update_player sees no timer change until
    // the timer moves; clearing task_waits_for_timer lets the state task run.
    const uint32_t record = player_of(side);
    const uint32_t object = fighter_object(rdram, side);
    write(rdram, object, game_object::timer, start_timer);
    call_game(rdram, ctx, model_change_animation, object);
    call_game(rdram, ctx, func_80012AF4, record + upper_body_matrix);
    call_game(rdram, ctx, func_80012AF4, record + root_matrix);
    call_game(rdram, ctx, model_update_animated_params, object);
    write(rdram, object, game_object::field_86, read(rdram, object, game_object::timer));
    const uint32_t task = read(rdram, record, player_record::state_task);
    clear_bits(rdram, task, object_task::flags, task_waits_for_timer);
}

// The camera restarts its orbit and runs camera_battle_update next without delay. It puts
// camera_start_z on camera_target[1] with the other two at 0, and drops any cutscene hold.
void restart_battle_camera(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t camera = read(rdram, models::camera_object);
    call_game(rdram, ctx, camera_orbit_init, camera);
    then(rdram, camera, models::address_of::camera_battle_update);
    wait(rdram, camera, 0);
    write(rdram, models::camera_target[0], 0);
    write(rdram, models::camera_target[2], 0);
    write(rdram, models::camera_target[1], camera_start_z);
    write(rdram, models::cutscene_hold, 0);
}

} // namespace

// replay_setup (post-render hook, runs once): answers 0 so the hook is not
// run again.
extern "C" void replay_setup(uint8_t* rdram, morvex_context* ctx) {
    // elapsed is taken before anything changes, and setting replay_oldest to 0 makes playback
    // start at ring entry 0.
    const uint32_t elapsed = read(rdram, kernel::frame_counter) - read(rdram, fighting::replay_round_stamp);
    write(rdram, fighting::replay_oldest, 0);
    write(rdram, models::replay_flag, 1);
    // The three loops keep this order: every combat_state is cleared before any respawn, and both
    // fighters are respawned before either is posed.
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, player_of(side), player_record::combat_state, 0);
    }
    for (uint32_t side = 0; side < side_count; side++) {
        call_game(rdram, ctx, replay_respawn_player, side);
    }
    for (uint32_t side = 0; side < side_count; side++) {
        pose_for_replay(rdram, ctx, side);
    }
    write(rdram, models::pair_angle, static_cast<int32_t>(arena_axis_start));
    restart_battle_camera(rdram, ctx);
    call_game(rdram, ctx, guRandom);

    // The worker's update is replay_poll_skip and its task is replay_restore_snapshot, due at
    // once; slow motion is cleared so that only a logged knock-out turns it on again.
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::replay_poll_skip, worker_priority_replay);
    then(rdram, worker, address_of::replay_restore_snapshot);
    wait(rdram, worker, 0);
    run_afresh(rdram, worker);
    set_display_flags(rdram, display_replay);
    clear_mode_flags(rdram, knock_out_slow_motion);

    // Each step runs both fighters' updates without drawing, plus the worker's update. An elapsed
    // of 1500 gives 540 steps, which leaves 960 frames to show.
    if (elapsed > shown_frames) {
        for (uint32_t step = 0; step < elapsed - shown_frames; step++) {
            for (uint32_t side = 0; side < side_count; side++) {
                call_game(rdram, ctx, replay_update_player, fighter_object(rdram, side));
            }
            call_game(rdram, ctx, replay_poll_skip, worker);
        }
        call_game(rdram, ctx, camera_orbit_update, read(rdram, models::camera_object), 1);
    }
    return_u32(ctx, 0);
}

// replay_restore_snapshot (the worker's task): the entries at the cursor,
// all those of one frame at once; waits for the next entry's frame.
extern "C" void replay_restore_snapshot(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    // Each pass marks the acting fighter as replayed and makes the logged transition,
    // sign-extended from 16 bits. It restores only that side's logged health, and a health of 0
    // starts slow motion.
    for (;;) {
        const uint16_t cursor = read(rdram, fighting::replay_oldest);
        const uint32_t entry = replay_entry(cursor);
        const uint32_t side = read(rdram, entry, replay_log_entry::player) & 1;
        const uint32_t record = player_of(side);
        set_flags(rdram, record, replayed_fighter, true);
        call_game(rdram, ctx, player_make_transition, record, 1,
                  static_cast<uint32_t>(static_cast<int32_t>(read(rdram, entry, replay_log_entry::transition))));
        const int16_t health = read(rdram, entry, replay_log_entry::health[side]);
        write(rdram, fighter_object(rdram, side), game_object::health, health);
        if (health == 0) {
            set_mode_flags(rdram, knock_out_slow_motion);
        }
        const uint8_t gap = read(rdram, entry, replay_log_entry::gap);
        // The end mark leaves the cursor on this entry and hands the worker to replay_await_end
        // with 260 on its countdown.
        if (gap == replay_end_gap) {
            then(rdram, worker, address_of::replay_await_end);
            write(rdram, worker, replay_worker::countdown, fall_frames);
            return;
        }
        write(rdram, fighting::replay_oldest, static_cast<uint16_t>((cursor + 1) & replay_index_mask));
        // A gap of 0 means the next entry was logged on the same frame, so the loop goes on;
        // otherwise the worker waits gap − 1, which is 2 for a gap of 3.
        if (gap != 0) {
            wait(rdram, worker, static_cast<int16_t>(gap - 1));
            return;
        }
    }
}

// replay_await_end: the loser reaches 0 health, or 260 frames pass; then 55
// more frames.
extern "C" void replay_await_end(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    // While the loser still has health, each call takes one from the countdown and returns until
    // the countdown reaches 0; a loser at 0 health ends the wait at once.
    if (read(rdram, fighter_object(rdram, 1 - winner(rdram)), game_object::health) > 0) {
        const int32_t left = read(rdram, worker, replay_worker::countdown) - 1;
        write(rdram, worker, replay_worker::countdown, left);
        if (left > 0) {
            return;
        }
    }
    wait(rdram, worker, end_wait);
    then(rdram, worker, address_of::end_replay);
}

// The worker is deleted and round_result_ready is raised, the same signal that a skip raises.
extern "C" void end_replay(uint8_t* rdram, morvex_context* ctx) {
    delete_object(rdram, a0(ctx));
    write(rdram, round_result_ready, 1);
}

// replay_poll_skip (the worker's update): runs the playback; the winner's
// confirm ends the replay and hands the round flow its next step.
extern "C" void replay_poll_skip(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    // The worker's task runs here first, so playback advances before the skip test; only the
    // start_button bit on the winner's controller skips.
    call_game(rdram, ctx, task_execute, worker);
    const uint32_t controller = controller_of(winner(rdram));
    if ((read(rdram, controller, controller_record::pressed) & start_button) == 0) {
        return;
    }
    delete_object(rdram, worker);
    write(rdram, round_result_ready, 1);
    // If a round worker exists, it is sent on to func_800177C0 without delay.
    const uint32_t round = read(rdram, round_worker);
    if (round != 0) {
        wait(rdram, round, 0);
        then(rdram, round, address_of::func_800177C0);
    }
    // Clearing changed keeps the press away from the input test that replay_update_player makes on
    // that word.
    write(rdram, controller, controller_record::changed, 0);
}

// replay_update_player(object): the fighter's update without drawing, for
// the frames a long round skips.
extern "C" void replay_update_player(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    // The fighter's record sits in the object's first kind word.
    const uint32_t record = read(rdram, object, game_object::kind_words[0]);
    const uint32_t model = model_of(rdram, object);
    // This mirrors a fighter frame: facing, its task, any requested animation change, animation
    // processing only when the timer has moved since field_86, then facing again.
    face(rdram, ctx, object, record);
    call_game(rdram, ctx, task_execute, object);
    const int16_t animation = read(rdram, model, models::model_record::animation_request);
    if (animation != read(rdram, model, models::model_record::animation_current)) {
        call_game(rdram, ctx, model_change_animation, object);
        write(rdram, model, models::model_record::animation_current, animation);
    }
    const int16_t timer = read(rdram, object, game_object::timer);
    if (timer != read(rdram, object, game_object::field_86)) {
        call_game(rdram, ctx, model_process_animation, object);
        call_game(rdram, ctx, model_update_animated_params, object);
        write(rdram, object, game_object::field_86, timer);
    }
    face(rdram, ctx, object, record);
    // auto_countdown ticks down while it is nonzero; the call that finds it at 1 makes an
    // automatic selection (argument 1) and rules out the manual one.
    if (read(rdram, record, player_record::input_ready) != 0) {
        const int16_t countdown = read(rdram, record, player_record::auto_countdown);
        bool chosen = false;
        if (countdown != 0) {
            write(rdram, record, player_record::auto_countdown, static_cast<int16_t>(countdown - 1));
            if (countdown == 1) {
                call_game(rdram, ctx, player_select_transition, record, 1);
                chosen = true;
            }
        }
        const uint32_t side = read(rdram, record, player_record::player_index) & 1;
        const uint32_t task = read(rdram, record, player_record::state_task);
        // A manual selection (argument 0) needs no blocking flag, a changed word on the
        // controller, an exit_list of 0 or more, and a task that is not waiting for its timer.
        if (!chosen && (read(rdram, record, player_record::state_flags) & selection_blocked) == 0 &&
            read(rdram, controller_of(side), controller_record::changed) != 0 &&
            read(rdram, record, player_record::exit_list) >= 0 &&
            (read(rdram, task, object_task::flags) & task_waits_for_timer) == 0) {
            call_game(rdram, ctx, player_select_transition, record, 0);
        }
    }
    // input_ready is set to 1 at the end of every call, whether or not a selection was made.
    write(rdram, record, player_record::input_ready, 1);
}
