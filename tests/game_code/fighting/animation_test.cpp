// Animation stepping and combat states: the modes at their limits, the end of
// an animation (selection or default stance), entering a state with its flag
// mapping, the camera cut-in, diverted states, deferred transitions on the real
// task framework, and sound cues.

#include <functional>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Put in the state task's next-callback slot; the state-entry and diverted tests expect the task
// to end up on this callback.
constexpr uint32_t next_state_callback = 0x80F20000;

// Formats a call the way the recorded fakes do, so expected call lists can be compared as strings.
std::string text(const char* name, std::vector<uint32_t> args) { return FakeCall{name, std::move(args)}.text(); }

// Fixture for fighter 0 with a three-state character; the selection and AI fakes return 0 unless a
// row overrides them.
class FighterAnimation : public FighterFixture {
protected:
    void SetUp() override {
        FighterFixture::SetUp();
        p = fighter[0].p;
        o = fighter[0].object;
        model = fighter[0].model;
        // A zero from every selector means no transition was chosen, so by default each
        // end-of-animation path falls through to the next.
        for (const char* name : {"player_select_transition", "player_make_transition", "ai_select_transition",
                                 "ai_decide", "ai_advance_step"}) {
            returns(name, 0);
        }
        CharacterData d;
        // The frame limits below come from these spans: for instance, advance ends on 10 and loop
        // wraps after 10.
        d.states = {CombatState{.first = 0, .last = 10}, CombatState{.first = 3, .last = 12, .animation = 5},
                    CombatState{.first = 0, .last = 3, .animation = 6}};
        // The deferred tests expect transition 2 to leave 20 in the exit list.
        d.transitions = {0, 2, 0, 20, 0, 22, -1, -1};
        // Sound and frame pairs for cue set 0, read by the SoundCues test.
        d.sound_cues = {{0x11, 4, 0x12, 4, 0x13, 0, 0x14, 6}};
        install(0, d);
        set(o, game_object::current_task, fighter[0].state_task());
        set(model, model_record::frame_count, 4);
        set(p, player_record::exit_list, 2);
        // Binds the guest addresses of task_end and anim_apply_deferred_transition to those
        // functions, so task_execute can reach them in the deferred tests.
        stand_at({{kernel::address_of::task_end, task_end},
                  {address_of::anim_apply_deferred_transition, anim_apply_deferred_transition}});
    }
    // Makes the named fake return a fixed value when called.
    void returns(const char* name, uint32_t value) {
        callee_fakes().on(name, [value](uint8_t*, morvex_context* c) { morvex::return_u32(c, value); });
    }
    // Writes the flags of the given state of fighter 0's character, which the animation code reads
    // through the state record.
    void state_flags_of_state(int32_t index, uint32_t flags) {
        memory.set_u32(state_of(0, index) + combat_state_record::flags.offset, flags);
    }
    uint32_t object_flags() { return field(o, game_object::flags); }

    uint32_t p = 0, o = 0, model = 0;
};

// Steps a mode and notes the frame after each step, with "!" when the end of
// the animation was reached on that step (the default stance was asked for).
TEST_F(FighterAnimation, ModesAtTheirLimits) {
    // frames lists each stored frame, with ! where player_apply_move was called on that step;
    // callback_after 0 means the callback is not checked.
    struct Row {
        const char* name;
        morvex_func_t* mode;
        int16_t start;
        int steps;
        std::string frames;
        uint32_t task_flags_after;
        uint32_t callback_after;
    };
    // Advance calls the end handler when it stores 10 and again at 11; reverse from 4 calls it at
    // 0 and -1. Play once stops at the model's last frame 3 and leaves task flags 0x81; ping-pong
    // turns at 3 and 0; loop goes from 10 back to 0 with no end call.
    const Row rows[] = {
        // last = 10: frames 1 .. 10, the end handler on the step that stores 10
        {"advance", anim_advance, 0, 11, "1 2 3 4 5 6 7 8 9 10! 11!", 1, 0},
        // first = 0: the end handler on the step that stores 0
        {"reverse", anim_reverse, 4, 5, "3 2 1 0! -1!", 1, 0},
        // the model's 4 frames
        {"play once", anim_play_once, 0, 5, "1 2 3 3 3", 0x81, 0},
        {"ping-pong", anim_pingpong_forward, 0, 8, "1 2 3 2 1 0 1 2", 1, address_of::anim_pingpong_forward},
        {"loop", anim_loop, 8, 4, "9 10 0 1", 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows share one fixture, so each starts from a fresh SetUp.
        SetUp();
        set_frame(0, row.start);
        const uint32_t task = fighter[0].state_task();
        set(task, object_task::callback, 0);
        std::string frames;
        size_t ends = 0;
        for (int i = 0; i < row.steps; i++) {
            const uint32_t callback = field(task, object_task::callback);
            // Follows the callback because ping-pong swaps the forward and backward functions at
            // each end; any other callback value keeps the row's mode.
            morvex_func_t* step = callback == address_of::anim_pingpong_backward ? anim_pingpong_backward
                                  : callback == address_of::anim_pingpong_forward ? anim_pingpong_forward
                                                                                   : row.mode;
            call(step, {o});
            frames += (i == 0 ? "" : " ") + std::to_string(frame(0));
            // A new player_apply_move call marks the step where the default stance was asked for.
            if (callee_fakes().calls_of("player_apply_move").size() > ends) {
                ends = callee_fakes().calls_of("player_apply_move").size();
                frames += "!";
            }
        }
        EXPECT_EQ(frames, row.frames);
        EXPECT_EQ(field(task, object_task::flags), row.task_flags_after);
        if (row.callback_after != 0) {
            EXPECT_EQ(field(task, object_task::callback), row.callback_after);
        }
    }
}

// When anim_loop wraps from the last frame with root motion in play, it goes to frame 0 and
// reloads the z root motion from a per-character table: idle when the state has flag 0x04, crouch
// otherwise. It resets the z root translation to the rest value and leaves the animation running.
// Without root motion it restarts the animation by setting animation_current to -1.
TEST_F(FighterAnimation, LoopCarriesRootMotionAcrossTheWrap) {
    // Character 2's loop values: idle (state flag 0x04) and crouch tables.
    set(p, player_record::character, 2);
    memory.set_u16(idle_loop_table.address + 16 + 4, 70);
    memory.set_u16(crouch_loop_table.address + 16 + 4, 90);
    set(model, model_record::root_rest_translation[2], 1234);
    // Flag 0x04 selects the idle value 70; no flags select the crouch value 90.
    const std::pair<uint32_t, int16_t> rows[] = {{0x04, 70}, {0x00, 90}};
    for (const auto& [flags, expected] : rows) {
        SCOPED_TRACE(flags);
        state_flags_of_state(0, flags);
        set(model, model_record::root_motion_z_last, 5);
        set(model, model_record::animation_current, 3);
        set_frame(0, 10);
        call(anim_loop, {o});
        EXPECT_EQ(frame(0), 0);
        EXPECT_EQ(field(model, model_record::root_motion_z_last), expected);
        EXPECT_EQ(field(model, model_record::root_translation[2]), 1234);
        EXPECT_EQ(field(model, model_record::animation_current), 3) << "the animation runs on";
    }
    set(model, model_record::root_motion_z_last, 0);
    set_frame(0, 10);
    call(anim_loop, {o});
    EXPECT_EQ(field(model, model_record::animation_current), -1) << "without root motion it restarts";
}

// Controller path: new input, or state flag 0x1000, lets player_select_transition choose;
// otherwise, or when nothing matches, player_apply_move asks for the default stance (0x44
// standing, 0x140 crouched) and 0x400 is set. Computer path: ai_advance_step, ai_decide,
// ai_end_tactic, then with 0x1000 ai_select_transition, whose success sets 0x8000 in state flags
// 2, before falling back to the default stance.
TEST_F(FighterAnimation, EndOfAnAnimation) {
    struct Row {
        const char* name;
        std::function<void()> arrange;
        std::vector<std::string> calls;
        uint32_t flags_after;  // state flags
        uint32_t flags2_after; // state flags 2
    };
    // The expected texts embed p's address, read here when the strings are built before the rows
    // run.
    const auto P = [this] { return p; };
    const std::string stand = text("player_apply_move", {P(), 0x44, 0});
    const std::string crouch = text("player_apply_move", {P(), 0x140, 0});
    const std::string select = text("player_select_transition", {P(), 1});
    const std::string advance = text("ai_advance_step", {P()});
    const std::string decide = text("ai_decide", {P(), 1});
    const std::string end_tactic = text("ai_end_tactic", {P()});
    const std::string ai_select = text("ai_select_transition", {P()});
    // Marks controller 0's input as changed, which the controller path needs before asking
    // player_select_transition unless state flag 0x1000 is set.
    auto changed = [this] { memory.set_u8(controller(0) + kernel::controller_record::changed.offset, 1); };
    const Row rows[] = {
        {"the controller picks", [&] { changed(); returns("player_select_transition", 1); }, {select}, 0, 0},
        {"nothing matches: default stance", [&] { changed(); }, {select, stand}, 0x400, 0},
        {"input unchanged: default stance", [] {}, {stand}, 0x400, 0},
        {"0x1000 picks without new input", [this] {
             set(p, player_record::state_flags, 0x1000);
             returns("player_select_transition", 1);
         }, {select}, 0x1000, 0},
        {"in the default stance already", [&] {
             // Already in the default stance, the selector is not asked even with new input.
             changed();
             set(p, player_record::state_flags, 0x400);
         }, {stand}, 0x400, 0},
        {"no successors", [&] { changed(); set(p, player_record::exit_list, -1); }, {stand}, 0x400, 0},
        {"a choice waits for a frame", [&] {
             // With state task flags 5 the choice waits, so the default stance is taken without
             // asking.
             changed();
             set(fighter[0].state_task(), object_task::flags, 5);
         }, {stand}, 0x400, 0},
        {"crouched state", [this] { state_flags_of_state(0, 0x1); }, {crouch}, 0x400, 0},
        {"mirrored once: standing becomes crouched", [this] {
             set(p, player_record::state_flags, 0x08000000);
         }, {crouch}, 0x400, 0},
        {"mirrored once: crouched becomes standing", [this] {
             set(p, player_record::state_flags, 0x08000000);
             state_flags_of_state(0, 0x1);
         }, {stand}, 0x400, 0},
        {"computer: the tactic goes on", [this] { set_computer(0, true); returns("ai_advance_step", 1); }, {advance}, 0, 0},
        {"computer: a new decision", [this] { set_computer(0, true); returns("ai_decide", 1); }, {advance, decide}, 0, 0},
        {"computer: nothing", [this] { set_computer(0, true); }, {advance, decide, end_tactic, stand}, 0x400, 0},
        {"computer: its default row", [this] {
             set_computer(0, true);
             set(p, player_record::state_flags, 0x1000);
             // Success sets 0x8000 in state flags 2 and leaves 0x1000 without adding 0x400.
             returns("ai_select_transition", 1);
         }, {advance, decide, end_tactic, ai_select}, 0x1000, 0x8000},
        {"computer: no default row", [this] {
             // With no AI row the default stance is requested, and 0x400 joins the 0x1000 already
             // set.
             set_computer(0, true);
             set(p, player_record::state_flags, 0x1000);
         }, {advance, decide, end_tactic, ai_select, stand}, 0x1400, 0},
        {"computer after the round: the controller's way", [&] {
             set_computer(0, true);
             // After the round end the computer fighter takes the controller path, and no AI
             // function is called.
             memory.set_u8(modes::round_end_flag.address, 1);
             changed();
         }, {select, stand}, 0x400, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        row.arrange();
        std::vector<int16_t> locks;
        // Records the transition lock at each default-stance request; every value must be 1 and
        // the lock 0 after the call, so the lock is held only around the request.
        callee_fakes().on("player_apply_move", [&](uint8_t*, morvex_context*) {
            locks.push_back(static_cast<int16_t>(memory.u16(transition_lock.address)));
        });
        call(action_animation_end, {o});
        EXPECT_EQ(calls(), row.calls);
        EXPECT_EQ(field(p, player_record::state_flags), row.flags_after);
        EXPECT_EQ(field(p, player_record::state_flags2), row.flags2_after);
        EXPECT_EQ(memory.u16(transition_lock.address), 0u);
        for (int16_t lock : locks) EXPECT_EQ(lock, 1) << "the default stance is not logged";
    }
}

// Entering state 1 (first frame 3, last 12, animation 5) from the state task.
class FighterStateEntry : public FighterAnimation {
protected:
    // Sets p to combat state 1 with the state task about to enter it; animation request and
    // current start at 9 so a change to 5 or -1 shows.
    void SetUp() override {
        FighterAnimation::SetUp();
        task = fighter[0].state_task();
        set(p, player_record::combat_state, 1);
        set(task, state_task::next_callback, next_state_callback);
        set(task, object_task::callback, address_of::anim_change_combat_state);
        set(model, model_record::animation_request, 9);
        set(model, model_record::animation_current, 9);
    }
    uint32_t task = 0;
};

// anim_change_combat_state starts at the first frame 3 unless a target start (7) is set or state
// flag 0x800 puts it at the last frame 12. A depth-test list of -1 calls func_80034A58 with the
// model; index n calls func_80034C18 with the model and the list base plus 4·n. Animation 5 is
// requested, animation_current set to -1 and the task handed to the next callback.
TEST_F(FighterStateEntry, EntersTheState) {
    struct Row {
        const char* name;
        uint32_t state_flags;
        int32_t target_start;
        int16_t depth_list;
        int16_t frame_after;
        std::string depth_call;
    };
    const Row rows[] = {
        {"from its first frame", 0, 0, -1, 3, "func_80034A58(80300000)"},
        {"a later start after a diversion", 0, 7, 2, 7, "func_80034C18(80300000,%)"},
        {"at its last frame", 0x800, 7, 0, 12, "func_80034C18(80300000,%)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        set(p, player_record::state_flags, row.state_flags);
        set(task, state_task::target_start, static_cast<uint32_t>(row.target_start));
        memory.set_u16(state_of(0, 1) + combat_state_record::depth_test_list.offset,
                       static_cast<uint16_t>(row.depth_list));
        set(p, player_record::depth_test_lists, 0x80350000);
        call(anim_change_combat_state, {o});
        std::string depth = row.depth_call;
        // Fills in the list address in the uppercase hex the fake texts use, 80350008 for index 2.
        if (const size_t at = depth.find('%'); at != std::string::npos) {
            char list[12];
            std::snprintf(list, sizeof(list), "%X", 0x80350000 + row.depth_list * 4);
            depth.replace(at, 1, list);
        }
        EXPECT_EQ(calls(), (std::vector<std::string>{depth}));
        EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 1));
        EXPECT_EQ(frame(0), row.frame_after);
        EXPECT_EQ(field(model, model_record::animation_request), 5);
        EXPECT_EQ(field(model, model_record::animation_current), -1);
        EXPECT_EQ(field(task, object_task::callback), next_state_callback);
    }
}

// combat_state -1 enters nothing: the playing state 0 stays recorded, and its flag 0x10 still sets
// object flag 0x400.
TEST_F(FighterStateEntry, StateWithoutCombatStateKeepsThePlayingOne) {
    set(p, player_record::combat_state, -1);
    state_flags_of_state(0, 0x10);
    call(anim_change_combat_state, {o});
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 0));
    EXPECT_EQ(field(task, object_task::callback), next_state_callback);
    EXPECT_EQ(object_flags(), 0x400u) << "flags from the playing state";
}

// When animation 5 is already requested, the state's own animation runs on. From frame 0 the frame
// becomes 1, and the task is parked on anim_advance with flags 1|4, waking at frame 1 to run
// player_anim_func_3; the state is not entered yet.
TEST_F(FighterStateEntry, SameAnimationRunsOnToTheFirstFrame) {
    set(model, model_record::animation_request, 5);
    set(o, game_object::flags, 0x400);
    set_frame(0, 0); // first frame 3: two frames to go
    call(anim_change_combat_state, {o});
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(frame(0), 1);
    EXPECT_EQ(field(task, object_task::flags), 1u | 4u);
    EXPECT_EQ(field(task, object_task::wake), 1) << "first - 2";
    EXPECT_EQ(field(task, object_task::pending_flags), 1u);
    EXPECT_EQ(field(task, object_task::pending_callback), address_of::player_anim_func_3);
    EXPECT_EQ(field(task, object_task::callback), address_of::anim_advance);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 0)) << "not entered yet";
    EXPECT_EQ(object_flags(), 0x400u) << "the object flags are not touched";

    // One frame before it: the state's own animation starts now.
    SetUp();
    set(model, model_record::animation_request, 5);
    // From frame 2 the next frame is the first one, so the state is entered at once at frame 3 and
    // the running animation is kept.
    set_frame(0, 2);
    call(anim_change_combat_state, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{"func_80034A58(80300000)"}));
    EXPECT_EQ(frame(0), 3);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 1));
    EXPECT_EQ(field(task, object_task::callback), address_of::anim_advance);
    EXPECT_EQ(field(model, model_record::animation_request), 5) << "the running animation goes on";
}

// Each row checks the object flags set by anim_change_combat_state and by player_anim_func_3 from
// the same state flags. 0x10 gives 0x400, 0x8000 gives 0x20000 and 0x200000 gives 0x100000; 0x80
// gives 0x400000 on the change but 0x800000 afterwards, and an object flag 0x1 is kept. With 0x10
// alone, an earlier 0x20000 is cleared by the change but kept by player_anim_func_3.
TEST_F(FighterStateEntry, ObjectFlagsFromTheState) {
    struct Row {
        uint32_t state_flags;
        uint32_t before;
        uint32_t after_change;
        uint32_t after_own_animation;
    };
    const Row rows[] = {
        {0x10, 0, 0x400, 0x400},
        {0x10 | 0x8000, 0, 0x400 | 0x20000, 0x400 | 0x20000},
        {0x10, 0x20000, 0x400, 0x400 | 0x20000},
        {0x00, 0x400 | 0x20000, 0x20000, 0x20000},
        {0x80, 0, 0x400000, 0x800000},
        {0x200000, 0, 0x100000, 0x100000},
        {0x10 | 0x80 | 0x200000 | 0x8000, 0x1, 0x520401, 0x920401},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.state_flags);
        SetUp();
        state_flags_of_state(1, row.state_flags);
        set(o, game_object::flags, row.before);
        call(anim_change_combat_state, {o});
        EXPECT_EQ(object_flags(), row.after_change);

        SetUp();
        state_flags_of_state(1, row.state_flags);
        set(o, game_object::flags, row.before);
        call(player_anim_func_3, {o});
        EXPECT_EQ(object_flags(), row.after_own_animation);
    }
}

// A state with camera state 2 and start frame 6 makes the state change park the fighter's camera
// task on player_anim_func_3_sub with flags 1 and delay 0.
TEST_F(FighterStateEntry, CameraCutInAtAFrameOfTheState) {
    const uint32_t camera_cut_in = state_of(0, 1);
    memory.set_u16(camera_cut_in + combat_state_record::camera_state.offset, 2);
    memory.set_u16(camera_cut_in + combat_state_record::camera_start.offset, 6);
    set(fighter[0].camera_task(), object_task::flags, 0x80);
    set(fighter[0].camera_task(), object_task::delay, -1);
    call(anim_change_combat_state, {o});
    EXPECT_EQ(field(fighter[0].camera_task(), object_task::callback), address_of::player_anim_func_3_sub);
    EXPECT_EQ(field(fighter[0].camera_task(), object_task::flags), 1u);
    EXPECT_EQ(field(fighter[0].camera_task(), object_task::delay), 0);

    // The camera task waits for frame 6, then places state 2's animation
    // between the fighters.
    const uint32_t animations = fixture_models + 0x1800;
    set(model, model_record::animation_table, animations);
    // Entry 6 of the animation table is the one the cut-in is expected to pass on.
    memory.set_u32(animations + 4 * 6, 0x80ABC000);
    set(fighter[0].object, game_object::position[0], -301);
    set(fighter[0].object, game_object::position[2], 40);
    set(fighter[1].object, game_object::position[0], 100);
    set(fighter[1].object, game_object::position[2], -7);
    set(o, game_object::angles[1], 0x123);
    set(o, game_object::current_task, fighter[0].camera_task());
    set(camera_task, object_task::flags, 0x80);
    callee_fakes().clear_calls();
    uint32_t point = 0;
    // The point is checked inside the call, where the function receives it: the fighters' x and z
    // midpoints, each a sum shifted right by one, with y 0.
    callee_fakes().on("func_80038E8C", [&](uint8_t*, morvex_context* c) {
        point = morvex::a1(c);
        EXPECT_EQ(memory.u32(point), static_cast<uint32_t>(-101)) << "(-301 + 100) >> 1";
        EXPECT_EQ(memory.u32(point + 4), 0u);
        EXPECT_EQ(memory.u32(point + 8), 16u) << "(40 - 7) >> 1";
    });
    // Before start frame 6 nothing is called; on it the camera state is saved and the cut-in
    // started, and the camera task moves on to cutscene playback with delay 1.
    set_frame(0, 5);
    call(player_anim_func_3_sub, {o});
    EXPECT_TRUE(calls().empty());
    set_frame(0, 6);
    call(player_anim_func_3_sub, {o});
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0], "camera_save_state(80340000)");
    EXPECT_EQ(calls()[1], text("func_80038E8C", {camera, point, 0x123, 0x80ABC000}));
    EXPECT_EQ(field(camera_task, object_task::callback), models::address_of::camera_cutscene_playback);
    EXPECT_EQ(field(camera_task, object_task::flags), 1u);
    EXPECT_EQ(field(camera_task, object_task::delay), 1);
    EXPECT_EQ(field(fighter[0].camera_task(), object_task::flags), 0x81u) << "the cut-in is handed over";

    // A state without a cut-in finishes the camera task at once.
    set(p, player_record::combat_state_rec, state_of(0, 0));
    set(fighter[0].camera_task(), object_task::flags, 1);
    call(player_anim_func_3_sub, {o});
    EXPECT_EQ(field(fighter[0].camera_task(), object_task::flags), 0x81u);
}

// The diverted state 2 plays first from frame 1 with animation 6, flags 0x400 and bit 0x20000 in
// state flags 2. On its last frame 3 the sync step enters state 1 and restarts its animation. It
// replays frames 0, 2 and 4 with object flag 0x8000 set to reach target start 5, then clears
// 0x8000, restores the flags and hands the animation task the stored mode.
TEST_F(FighterAnimation, DivertedStatePlaysFirstThenEntersTheTarget) {
    const uint32_t task = fighter[0].state_task();
    const uint32_t mode = 0x80F20010;
    set(p, player_record::combat_state, 1);
    set(task, state_task::interposed_state, 2); // state 2: frames 0..3, animation 6
    set(task, state_task::target_start, 5);
    set(task, state_task::next_animation_mode, mode);
    set(task, state_task::next_callback, next_state_callback);
    set(p, player_record::state_flags2, 0x1);
    set(o, game_object::flags, 0x10);

    call(anim_apply_diverted_combat_state, {o});
    EXPECT_EQ(frame(0), 1);
    EXPECT_EQ(field(task, object_task::callback), address_of::anim_sync_diverted_combat_state);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 2));
    EXPECT_EQ(field(model, model_record::animation_request), 6);
    EXPECT_EQ(field(p, player_record::state_flags), 0x400u);
    EXPECT_EQ(field(p, player_record::state_flags2), 0x20001u);

    // Frames 2 and 3 of state 2 make no calls.
    call(anim_sync_diverted_combat_state, {o});
    call(anim_sync_diverted_combat_state, {o});
    EXPECT_EQ(frame(0), 3);
    EXPECT_TRUE(calls().empty());

    // The last frame: state 1 is entered at frame 5 and its animation replayed
    // on frames 0, 2 and 4 with root motion held.
    std::vector<std::string> replay;
    // Notes the frame, and whether root motion is held by 0x8000, at each processed frame.
    callee_fakes().on("model_process_animation", [&](uint8_t*, morvex_context*) {
        replay.push_back(std::to_string(frame(0)) + ((object_flags() & 0x8000) != 0 ? " held" : ""));
    });
    call(anim_sync_diverted_combat_state, {o});
    EXPECT_EQ(field(fighter[0].animation_task(), object_task::callback), mode);
    EXPECT_EQ(field(fighter[0].animation_task(), object_task::flags), 1u);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 1));
    EXPECT_EQ(calls(), (std::vector<std::string>{"func_80034A58(80300000)", "model_change_animation(80300000)",
                                                 "model_process_animation(80300000)",
                                                 "model_process_animation(80300000)",
                                                 "model_process_animation(80300000)"}));
    EXPECT_EQ(replay, (std::vector<std::string>{"0 held", "2 held", "4 held"}));
    EXPECT_EQ(frame(0), 5);
    EXPECT_EQ(field(model, model_record::animation_current), 5);
    EXPECT_EQ(object_flags() & 0x8000, 0u);
    EXPECT_EQ(field(p, player_record::state_flags), 0u);
    EXPECT_EQ(field(p, player_record::state_flags2), 0x1u);
    EXPECT_EQ(field(task, object_task::callback), next_state_callback);
}

// A choice buffered for state 0 (last frame 10): the task framework wakes the
// state task on frame 9 and the transition is made, or the interrupted
// callback resumes.
class FighterDeferred : public FighterAnimation {
protected:
    // The state task waits (flags 1|4) until wake frame 9 with anim_apply_deferred_transition
    // pending and transition number 2 in next_callback; its current callback records the frame
    // each time it runs.
    void SetUp() override {
        FighterAnimation::SetUp();
        ran.clear();
        task = fighter[0].state_task();
        for (uint32_t t : fighter[0].tasks) set(t, object_task::flags, 0); // only the state task runs
        set(task, object_task::callback, interrupted(0));
        set(task, object_task::flags, 1 | 4);
        set(task, state_task::next_callback, 2); // transition 2
        set(task, object_task::wake, 9);
        set(task, object_task::pending_flags, 0x41);
        set(task, object_task::pending_callback, address_of::anim_apply_deferred_transition);
        set(p, player_record::input_ready, 1);
    }
    // Sets the delay the interrupted callback keeps and returns a guest callback that records
    // fighter 0's frame whenever it runs.
    uint32_t interrupted(int16_t delay) {
        set(task, object_task::delay, delay);
        return guest_callback([this](uint8_t*, morvex_context*) { ran.push_back(frame(0)); });
    }
    // Sets the frame, then runs the fighter's tasks once through the real task framework.
    void run_frame(int16_t f) {
        set_frame(0, f);
        call(task_execute, {o});
    }
    uint32_t task = 0;
    std::vector<int16_t> ran;
};

// Frame 8 is before the wake frame, so only the interrupted callback runs. On frame 9,
// player_make_transition with transition 2 succeeds: the frame moves to 10, the exit list becomes
// 20, input_ready is cleared and the interrupted callback is dropped.
TEST_F(FighterDeferred, MadeOnTheLastFrameButOne) {
    returns("player_make_transition", 1);
    run_frame(8);
    EXPECT_EQ(ran, (std::vector<int16_t>{8}));
    EXPECT_TRUE(calls().empty());
    run_frame(9);
    EXPECT_EQ(calls(), (std::vector<std::string>{"player_make_transition(800AA488,1,2)"}));
    EXPECT_EQ(frame(0), 10) << "the frame moves on with the transition";
    EXPECT_EQ(field(p, player_record::exit_list), 20) << "the successors of transition 2";
    EXPECT_EQ(field(p, player_record::input_ready), 0);
    EXPECT_EQ(field(task, object_task::depth), 0) << "the interrupted callback is dropped";
    EXPECT_EQ(ran, (std::vector<int16_t>{8}));
}

// With player_make_transition returning 0, the interrupted callback is popped back and runs in
// frame 9's pass after the frame became 10, with its flags and delay as pushed; the exit list and
// input_ready are left alone.
TEST_F(FighterDeferred, RefusedResumesTheInterruptedCallback) {
    run_frame(9);
    EXPECT_EQ(ran, (std::vector<int16_t>{10})) << "in the same frame, after the frame was moved on";
    EXPECT_EQ(field(task, object_task::depth), 0);
    EXPECT_EQ(field(task, object_task::flags), 1u | 4u) << "as it was pushed, still waiting for the frame";
    EXPECT_EQ(field(task, object_task::delay), 0);
    EXPECT_EQ(field(p, player_record::exit_list), 2) << "unchanged";
    EXPECT_EQ(field(p, player_record::input_ready), 1);

    // An interrupted callback that was waiting keeps waiting, one frame less.
    SetUp();
    set(task, object_task::callback, interrupted(3));
    run_frame(9);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(field(task, object_task::delay), 2);
}

// player_play_sounds plays each cue whose frame equals the current frame, passing the player index
// and the sound; cue set -1 plays none.
TEST_F(FighterAnimation, SoundCues) {
    // Cue set 0: sounds 0x11 and 0x12 on frame 4, 0x13 on frame 0 (never),
    // 0x14 on frame 6.
    struct Row {
        int16_t frame;
        int16_t cue_set;
        uint32_t player;
        std::vector<std::string> sounds;
    };
    const Row rows[] = {
        {4, 0, 0, {"sound_play(0,11)", "sound_play(0,12)"}},
        {6, 0, 1, {"sound_play(1,14)"}},
        {0, 0, 0, {}},
        {5, 0, 0, {}},
        {4, -1, 0, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        SetUp();
        const uint32_t player = row.player;
        // Fighter 1 gets its own character data with the same cue set, so player index 1 shows in
        // the call.
        if (player == 1) {
            CharacterData d;
            d.sound_cues = {{0x11, 4, 0x12, 4, 0x13, 0, 0x14, 6}};
            install(1, d);
        }
        memory.set_u16(state_of(player, 0) + combat_state_record::sound_cue_set.offset,
                       static_cast<uint16_t>(row.cue_set));
        set_frame(player, row.frame);
        call(player_play_sounds, {fighter[player].object});
        EXPECT_EQ(calls(), row.sounds);
    }

    // The frame is read again after each sound.
    SetUp();
    memory.set_u16(state_of(0, 0) + combat_state_record::sound_cue_set.offset, 0);
    // The first sound moves the frame to 6, so 0x12 at frame 4 is skipped and 0x14 at frame 6
    // plays.
    callee_fakes().on("sound_play", [this](uint8_t*, morvex_context*) { set_frame(0, 6); });
    set_frame(0, 4);
    call(player_play_sounds, {o});
    EXPECT_EQ(calls(), (std::vector<std::string>{"sound_play(0,11)", "sound_play(0,14)"}));
}

} // namespace
} // namespace quellmar::test
