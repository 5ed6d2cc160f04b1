// The round replay: the transition log ring, its start, the set-up with the
// fast-forward, playback timing, the wait for the knock-out and the skip.

#include "mode_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::modes;

// An object and its task at fixed offsets in the fixture's object and task areas; the tests use
// them as the replay worker, and read its wait and next step back from worker_task.
constexpr uint32_t worker = fixture_objects + 0x2000;
constexpr uint32_t worker_task = fixture_tasks + 0x2000;

// Adds the replay worker and gives the two fighters different health, 100 and 101, so a logged or
// restored health value shows which side it came from.
class ReplayTest : public ModeFixture {
protected:
    void SetUp() override {
        // The base set-up runs first so the fighters exist before their health is written. The
        // worker points at its task so step_of and wait_of can follow it, and that task's flags
        // are 1.
        ModeFixture::SetUp();
        set(worker, game_object::current_task, worker_task);
        set(worker_task, object_task::flags, 1);
        // Side 0 gets health 100 and side 1 gets 101.
        for (uint32_t side = 0; side < 2; side++) {
            set(fighter[side].object, game_object::health, static_cast<int16_t>(100 + side));
        }
    }
    // Log entries are 8 bytes apart, so entry 3 starts at replay_log + 24 and the ring's last
    // entry, 511, at replay_log + 4088.
    uint32_t entry(uint32_t index) const { return replay_log.address + 8 * index; }
    // log_transition_state stamps entries from this counter, and replay_schedule_start measures
    // its delay from it.
    void frame_is(uint32_t frame) { memory.set_u32(kernel::frame_counter.address, frame); }
    // A transition of `side` logged at `frame`.
    void transition(uint32_t side, uint16_t id, uint32_t frame) {
        // The frame is set first because the logged gap is the distance from the previous
        // transition's frame.
        frame_is(frame);
        set(fighter[side].p, player_record::transition_id, id);
        // Logging reads the transition id from the player record and the health of both fighters'
        // objects.
        call(log_transition_state, {fighter[side].p});
    }
    // A logged entry written directly.
    void logged(uint32_t index, uint32_t side, int16_t id, int16_t health, uint8_t gap) {
        set(entry(index), replay_log_entry::player, static_cast<uint8_t>(side));
        set(entry(index), replay_log_entry::transition, id);
        set(entry(index), replay_log_entry::health[side], health);
        set(entry(index), replay_log_entry::gap, gap);
    }
    // The frame distance from this entry to the next one; the newest entry holds 255.
    uint8_t gap(uint32_t index) { return field(entry(index), replay_log_entry::gap); }
    int16_t wait_of(uint32_t task) { return field(task, object_task::delay); }
    uint32_t step_of(uint32_t task) { return field(task, object_task::callback); }
};

// Each entry's gap is filled in when the next transition is logged: 100 to 100 gives 0, 100 to 103
// gives 3, 103 to 403 gives 300 − 256 = 44, and the newest entry keeps 255.
TEST_F(ReplayTest, TransitionsAreLoggedWithHealthAndFrameGaps) {
    // A stamp from before the first entry. The 10 frames from 90 to 100 land in no entry, because
    // the first entry has no predecessor to hold them.
    memory.set_u32(replay_last_stamp.address, 90);
    transition(1, 7, 100);
    set(fighter[0].object, game_object::health, 60);
    transition(0, 8, 100); // same frame: gap 0
    transition(1, 9, 103);
    transition(0, 10, 103 + 300); // 300 frames: 44 modulo 256
    EXPECT_EQ(gap(0), 0);
    EXPECT_EQ(gap(1), 3);
    EXPECT_EQ(gap(2), 44);
    EXPECT_EQ(gap(3), 255); // the newest
    EXPECT_EQ(field(entry(1), replay_log_entry::transition), 8);
    EXPECT_EQ(field(entry(1), replay_log_entry::player), 0);
    EXPECT_EQ(field(entry(1), replay_log_entry::health[0]), 60);
    // Side 1's health is logged in an entry made by side 0, so each entry holds both fighters'
    // health.
    EXPECT_EQ(field(entry(1), replay_log_entry::health[1]), 101);
    EXPECT_EQ(field(entry(0), replay_log_entry::health[0]), 100);
    // replay_next is the index for the next entry, and the stamp is the last logged frame, 403.
    // Four entries do not fill the ring, so round_result_ready stays 0.
    EXPECT_EQ(memory.u16(fighting::replay_next.address), 4);
    EXPECT_EQ(memory.u32(replay_last_stamp.address), 403u);
    EXPECT_EQ(memory.u16(round_result_ready.address), 0);
}

// Either a nonzero transition_lock or a set round_end_flag stops logging before anything is
// written, so neither the index nor the stamp moves.
TEST_F(ReplayTest, NothingIsLoggedWhileSuppressedOrOnceTheRoundIsDecided) {
    memory.set_u16(fighting::transition_lock.address, 1);
    transition(0, 1, 10);
    memory.set_u16(fighting::transition_lock.address, 0);
    memory.set_u8(round_end_flag.address, 1);
    transition(0, 1, 10);
    EXPECT_EQ(memory.u16(fighting::replay_next.address), 0);
    EXPECT_EQ(memory.u32(replay_last_stamp.address), 0u);
}

// The ring holds 512 entries. The first 511 fill it without a signal; the 512th wraps replay_next
// to 0, pushes replay_oldest to 1 and sets round_result_ready.
TEST_F(ReplayTest, AFullRingDropsTheOldestAndTellsTheRoundFlow) {
    // Sides alternate and each transition comes one frame after the last, so every filled gap is
    // 1.
    for (uint32_t i = 0; i < 511; i++) transition(i % 2, static_cast<uint16_t>(i), i);
    EXPECT_EQ(memory.u16(round_result_ready.address), 0);
    transition(1, 511, 511);
    EXPECT_EQ(memory.u16(fighting::replay_next.address), 0);
    EXPECT_EQ(memory.u16(fighting::replay_oldest.address), 1);
    EXPECT_EQ(memory.u16(round_result_ready.address), 1);
    // After the wrap, writing continues at entry 0. The gap of entry 511 becomes 1, and
    // replay_oldest moves on to 2, staying one ahead of the newest entry.
    transition(0, 512, 512); // overwrites entry 0
    EXPECT_EQ(field(entry(0), replay_log_entry::transition), 512);
    EXPECT_EQ(gap(511), 1);
    EXPECT_EQ(memory.u16(fighting::replay_oldest.address), 2);
}

// Scheduling waits for 60 frames after the round stamp. 1059 − 1000 = 59 returns 0 and makes no
// call; 1060 − 1000 = 60 returns 1 and installs replay_setup as the post-render hook with argument
// 0.
TEST_F(ReplayTest, TheReplayStartsOnlyAfterSixtyFrames) {
    memory.set_u32(fighting::replay_round_stamp.address, 1000);
    frame_is(1059);
    EXPECT_EQ(call(replay_schedule_start), 0u);
    EXPECT_TRUE(log().empty());
    frame_is(1060);
    EXPECT_EQ(call(replay_schedule_start), 1u);
    EXPECT_EQ(log(), std::vector<std::string>{"set_post_render_hook(" + hex(modes::address_of::replay_setup) + ",0)"});
}

// One playback call replays entries from replay_oldest until it reaches one with a gap above zero.
// Entry 0's gap of 0 lets entry 1 play in the same call, and entry 1's gap of 3 leaves a task wait
// of 3 − 1 = 2. Each entry restores only its own side's logged health.
TEST_F(ReplayTest, PlaybackFeedsTheLogAtItsFrameDistances) {
    logged(0, 0, 11, 90, 0);
    logged(1, 1, 12, 80, 3);
    logged(2, 0, 13, 0, 255);
    memory.set_u16(fighting::replay_oldest.address, 0);
    call(replay_restore_snapshot, {worker});
    // Transition ids appear in hex, so 11 and 12 are logged as B and C, each with argument 1.
    EXPECT_EQ(log(), (std::vector<std::string>{"player_make_transition(" + hex(fighter[0].p) + ",1,B)",
                                               "player_make_transition(" + hex(fighter[1].p) + ",1,C)"}));
    EXPECT_EQ(wait_of(worker_task), 2); // three frames to the next entry
    EXPECT_EQ(field(fighter[0].object, game_object::health), 90);
    EXPECT_EQ(field(fighter[1].object, game_object::health), 80);
    EXPECT_EQ(field(fighter[1].p, player_record::state_flags), 0x800000u);
    callee_fakes().clear_calls();
    // The next call plays entry 2. Its gap of 255 marks the newest entry, so playback sets
    // mode_flags to 0x200, hands the worker to replay_await_end with a countdown of 260, and
    // leaves replay_oldest on that entry.
    call(replay_restore_snapshot, {worker});
    EXPECT_EQ(log(), std::vector<std::string>{"player_make_transition(" + hex(fighter[0].p) + ",1,D)"});
    EXPECT_EQ(field(fighter[0].object, game_object::health), 0);
    EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x200);
    EXPECT_EQ(step_of(worker_task), modes::address_of::replay_await_end);
    EXPECT_EQ(field(worker, replay_worker::countdown), 260);
    EXPECT_EQ(memory.u16(fighting::replay_oldest.address), 2);
}

// Entry 511's gap of 1 gives a wait of 0 and moves replay_oldest on to 0 rather than 512; entry 0,
// with gap 255, then ends playback.
TEST_F(ReplayTest, PlaybackWrapsAtTheEndOfTheRing) {
    logged(511, 1, 5, 50, 1);
    logged(0, 0, 6, 40, 255);
    memory.set_u16(fighting::replay_oldest.address, 511);
    call(replay_restore_snapshot, {worker});
    EXPECT_EQ(memory.u16(fighting::replay_oldest.address), 0);
    EXPECT_EQ(wait_of(worker_task), 0);
    call(replay_restore_snapshot, {worker});
    EXPECT_EQ(step_of(worker_task), modes::address_of::replay_await_end);
}

// Fighter 1, the loser, still has health 101, so replay_await_end only counts down. It moves to
// end_replay after exactly 260 calls and waits 55 frames there.
TEST_F(ReplayTest, TheEndWaitsForTheLoserToFall) {
    memory.set_u16(round_winner.address, 0);
    set(worker, replay_worker::countdown, 260);
    int frames = 0;
    // The 400-call cap stops the loop if the step never changes.
    while (step_of(worker_task) != modes::address_of::end_replay && frames < 400) {
        call(replay_await_end, {worker});
        frames++;
    }
    EXPECT_EQ(frames, 260);
    EXPECT_EQ(wait_of(worker_task), 55);

    // The fixture is set up again for a second scene, in which the loser has already fallen.
    SetUp();
    set(worker, replay_worker::countdown, 260);
    set(fighter[1].object, game_object::health, 0);
    // A loser at health 0 ends the wait on the first call, whatever the countdown.
    call(replay_await_end, {worker});
    EXPECT_EQ(step_of(worker_task), modes::address_of::end_replay);

    // end_replay sets flag 0x10 on the worker and reports the round result as ready.
    call(end_replay, {worker});
    EXPECT_EQ(field(worker, game_object::flags), 0x10u);
    EXPECT_EQ(memory.u16(round_result_ready.address), 1);
}

// Fighter 1 won, so START (0x800) on controller 0 only lets the replay run another frame through
// task_execute. The winner's press, with its changed flag set, removes the worker, reports the
// result, sends the round worker to func_800177C0 with no wait, and clears that changed flag.
TEST_F(ReplayTest, OnlyTheWinnerSkips) {
    const uint32_t round = fixture_objects + 0x3000;
    set(round, game_object::current_task, fixture_tasks + 0x3000);
    set(fixture_tasks + 0x3000, object_task::delay, 9);
    // replay_poll_skip finds the round worker through round_worker and rewrites its task, which
    // starts here with a wait of 9.
    memory.set_u32(round_worker.address, round);
    memory.set_u16(round_winner.address, 1);
    press(0, 0x800);
    call(replay_poll_skip, {worker});
    EXPECT_EQ(log(), std::vector<std::string>{"task_execute(" + hex(worker) + ")"});
    EXPECT_EQ(memory.u16(round_result_ready.address), 0);
    press(1, 0x800 | 0x10);
    set(controller(1), controller_record::changed, 1);
    call(replay_poll_skip, {worker});
    EXPECT_EQ(field(worker, game_object::flags), 0x10u);
    EXPECT_EQ(memory.u16(round_result_ready.address), 1);
    EXPECT_EQ(step_of(fixture_tasks + 0x3000), modes::address_of::func_800177C0);
    EXPECT_EQ(wait_of(fixture_tasks + 0x3000), 0);
    EXPECT_EQ(field(controller(1), controller_record::changed), 0);
}

TEST_F(ReplayTest, SetUpRespawnsTheFightersAndFastForwardsALongRound) {
    // replay_poll_skip is made reachable at its address, because replay_setup creates the skip
    // worker with that callback.
    stand_at({{modes::address_of::replay_poll_skip, replay_poll_skip}});
    // At 960 elapsed frames the set-up does not fast-forward. At 1000 it adds 40 steps, each
    // logging three task_execute calls, plus one camera_orbit_update.
    for (uint32_t elapsed : {960u, 1000u}) {
        SetUp();
        // create_worker answers the test's worker, so the playback step the set-up gives it lands
        // on worker_task.
        callee_fakes().on("create_worker", [](uint8_t*, morvex_context* c) { return_u32(c, worker); });
        memory.set_u16(fighting::replay_oldest.address, 77);
        memory.set_u32(fighting::replay_round_stamp.address, 5000);
        frame_is(5000 + elapsed);
        memory.set_u16(kernel::mode_flags.address, 0x201);
        set(fighter[0].state_task, object_task::flags, 0x5u);
        set(fighter[1].p, player_record::combat_state, 7);
        // replay_setup returns 0. Among its effects: replay_oldest goes from 77 to 0, fighter 1's
        // combat state is cleared, task flag 0x4 drops from fighter 0's state task, mode_flags
        // loses 0x200, and bit 0 of frame_options is set.
        EXPECT_EQ(call(replay_setup, {0}), 0u);
        EXPECT_EQ(memory.u16(fighting::replay_oldest.address), 0);
        EXPECT_EQ(memory.u16(models::replay_flag.address), 1);
        EXPECT_EQ(field(fighter[1].p, player_record::combat_state), 0);
        EXPECT_EQ(field(fighter[0].state_task, object_task::flags), 0x1u);
        EXPECT_EQ(field(fighter[0].object, game_object::field_86), 2);
        EXPECT_EQ(memory.u32(models::pair_angle.address), 0x800u);
        EXPECT_EQ(step_of(camera + 0x300), models::address_of::camera_battle_update);
        EXPECT_EQ(static_cast<int32_t>(memory.u32(models::camera_target[1].address)), -400);
        EXPECT_EQ(step_of(worker_task), modes::address_of::replay_restore_snapshot);
        EXPECT_EQ(memory.u16(kernel::mode_flags.address), 0x1);
        EXPECT_EQ(memory.u32(kernel::frame_options.address) & 1u, 1u);
        // The first 13 calls are: both fighters respawned; each fighter's model reset, with two
        // func_80012AF4 calls at p + 0x7E8 and p + 0x900; the camera orbit; a guRandom call; and
        // the skip worker.
        const std::vector<std::string> calls = log();
        const std::vector<std::string> first(calls.begin(), calls.begin() + 13);
        EXPECT_EQ(
            first,
            (std::vector<std::string>{
                "replay_respawn_player(0)", "replay_respawn_player(1)",
                "model_change_animation(" + hex(fighter[0].object) + ")",
                "func_80012AF4(" + hex(fighter[0].p + 0x7E8) + ")", "func_80012AF4(" + hex(fighter[0].p + 0x900) + ")",
                "model_update_animated_params(" + hex(fighter[0].object) + ")",
                "model_change_animation(" + hex(fighter[1].object) + ")",
                "func_80012AF4(" + hex(fighter[1].p + 0x7E8) + ")", "func_80012AF4(" + hex(fighter[1].p + 0x900) + ")",
                "model_update_animated_params(" + hex(fighter[1].object) + ")",
                "camera_orbit_init(" + hex(camera) + ")", "guRandom()",
                "create_worker(" + hex(modes::address_of::replay_poll_skip) + ",FFFF8FFF)"}));
        if (elapsed > 960) {
            // One step: fighter 1, fighter 2, then the worker's playback.
            const std::vector<std::string> step(calls.begin() + 13, calls.begin() + 20);
            // Each fighter is stepped as player_check_func_2, task_execute, player_check_func_2,
            // fighter 0 before fighter 1; then the worker runs its playback.
            const std::string a = hex(fighter[0].object), b = hex(fighter[1].object);
            EXPECT_EQ(step,
                      (std::vector<std::string>{"player_check_func_2(" + a + ")", "task_execute(" + a + ")",
                                                "player_check_func_2(" + a + ")", "player_check_func_2(" + b + ")",
                                                "task_execute(" + b + ")", "player_check_func_2(" + b + ")",
                                                "task_execute(" + hex(worker) + ")"}));
        }
        // 40 steps of three task_execute calls give 120; without fast-forward there are none.
        const size_t steps = log_of("task_execute").size();
        EXPECT_EQ(steps, elapsed > 960 ? 40u * 3u : 0u); // both fighters' tasks and the worker's, per step
        EXPECT_EQ(log_of("camera_orbit_update").size(), elapsed > 960 ? 1u : 0u);
    }
}

// replay_update_player advances one fighter by a frame; the table checks when it selects a
// transition.
TEST_F(ReplayTest, FastForwardStepsAFighterWithoutDrawing) {
    struct Case {
        const char* name;
        int16_t countdown;
        uint32_t flags;
        uint8_t changed;
        int16_t exit_list;
        uint32_t task_flags;
        std::vector<std::string> selections;
    };
    const std::string p = hex(fighter[0].p);
    // Countdown 1 selects with argument 1 and countdown 3 with argument 0. Each later case keeps
    // countdown 0, sets one other condition (state flag 0x400, no changed input, exit_list −1 or
    // task flag 0x4), and expects no selection.
    const Case cases[] = {
        {"automatic transition", 1, 0, 1, 0, 0, {"player_select_transition(" + p + ",1)"}},
        {"counting down, pad choice", 3, 0, 1, 0, 0, {"player_select_transition(" + p + ",0)"}},
        {"blocked", 0, 0x400, 1, 0, 0, {}},
        {"no new input", 0, 0, 0, 0, 0, {}},
        {"no exits", 0, 0, 1, -1, 0, {}},
        {"waiting for the timer", 0, 0, 1, 0, 0x4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh fixture, so no field from an earlier case remains.
        SetUp();
        const uint32_t object = fighter[0].object;
        set(fighter[0].p, player_record::input_ready, 1);
        set(fighter[0].p, player_record::auto_countdown, c.countdown);
        set(fighter[0].p, player_record::state_flags, c.flags);
        set(fighter[0].p, player_record::exit_list, c.exit_list);
        set(fighter[0].state_task, object_task::flags, c.task_flags);
        set(controller(0), controller_record::changed, c.changed);
        call(replay_update_player, {object});
        EXPECT_EQ(log_of("player_select_transition"), c.selections);
    }
    // The model follows a changed animation and a changed frame; the facing is taken twice.
    SetUp();
    const uint32_t object = fighter[0].object;
    set(fighter[0].model, models::model_record::animation_request, 4);
    set(object, game_object::timer, 6);
    // An animation_request that differs from the current animation makes the model change to it
    // and process it. The object's timer, 6, is copied to field_86, and player_check_func_2
    // answers 1 to both of its calls; state_flags ends at 0x8, with input_ready still 1.
    callee_fakes().on("player_check_func_2", [](uint8_t*, morvex_context* c) { return_u32(c, 1); });
    call(replay_update_player, {object});
    const std::string o = hex(object);
    EXPECT_EQ(log(),
              (std::vector<std::string>{"player_check_func_2(" + o + ")", "task_execute(" + o + ")",
                                        "model_change_animation(" + o + ")", "model_process_animation(" + o + ")",
                                        "model_update_animated_params(" + o + ")", "player_check_func_2(" + o + ")"}));
    EXPECT_EQ(field(fighter[0].model, models::model_record::animation_current), 4);
    EXPECT_EQ(field(object, game_object::field_86), 6);
    EXPECT_EQ(field(fighter[0].p, player_record::state_flags), 0x8u);
    EXPECT_EQ(field(fighter[0].p, player_record::input_ready), 1);
}

} // namespace
} // namespace quellmar::test
