// Making transitions along the move graph: every field a transition writes,
// restart and continuation of the combat state, refusals, diversions through
// interposed states, the camera cut-in, moves by number and forced moves.

#include <cstring>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Marker addresses placed in action 1. The tests compare task fields against them to see which
// callback or mode was installed.
constexpr uint32_t state_callback = 0x80F10000;
constexpr uint32_t animation_mode = 0x80F10010;

// A small graph: position 0 is the current transition (row 0, idle) whose
// successors start at 2; row 1 attacks into state 1, row 2 into state 2
// (reached through diversions), row 3 into state 3 (camera cut-in with
// state 4's animation), row 4 into no combat state, row 5 with a check.
CharacterData graph() {
    // Built again for each SetUp through install, so each test starts from this graph.
    CharacterData d;
    // Move 1 feeds the checks in the first test: delay 7 goes to the animation task's delay,
    // countdown 9 to auto_countdown, and forward -3 to the object's word at 0x18.
    d.moves = {Move{}, Move{.chain_window = 5, .forward = -3, .delay = 7, .countdown = 9}, Move{}};
    d.rows = {
        TransitionRow{.move = 0, .action = 0, .state = 0},
        TransitionRow{.move = 1, .action = 1, .state = 1},
        TransitionRow{.move = 2, .action = 1, .state = 2},
        TransitionRow{.move = 1, .action = 1, .state = 3},
        TransitionRow{.move = 2, .action = 1, .state = -1},
        TransitionRow{.move = 0, .action = 2, .state = 1},
    };
    // Each transition id is a position in this array holding a row and the start of its
    // successors. Id 2 reads row 1 and exit list 12, id 8 reads row 4, and id 10 reads row 5. The
    // -1, -1 pair comes last.
    d.transitions = {0, 2, 1, 12, 2, 14, 3, 16, 4, 18, 5, 20, -1, -1};
    d.states.assign(5, CombatState{});
    // State 3 names state 4 for its camera cut-in. State 4's animation 7 is the entry the camera
    // test fills in the model's animation table.
    d.states[3].camera_state = 4;
    d.states[4].animation = 7;
    // State 0's span covers diversions 0 and 1. State 1's span is empty.
    d.diversion_spans = {DiversionSpan{.first = 0, .count = 2}, DiversionSpan{}};
    // Entering state 1 goes through state 3 and records start 4 when the frame has reached 6.
    // Entering state 2 goes through state 4 and records start 5 when the frame has reached 8.
    d.diversions = {Diversion{.interposed = 3, .bound = 6, .target = 1, .start = 4},
                    Diversion{.interposed = 4, .bound = 8, .target = 2, .start = 5}};
    // Move n maps to transition id 2n: move 1 gives 2, move 4 gives 8 and move 5 gives 10.
    d.move_table = {0, 2, 4, 6, 8, 10};
    return d;
}

class FighterTransitions : public FighterFixture {
protected:
    void SetUp() override {
        FighterFixture::SetUp();
        p = fighter[0].p;
        o = fighter[0].object;
        install(0, graph());
        action(0, Action{.set = 0x400});
        // Action 1 sets flag 0x1 and keeps only bit 0x10 of the old flags, so old flags of 0x13
        // become 0x1 | (0x13 & 0x10) = 0x11.
        action(1, Action{.set = 0x1, .state = state_callback, .animation = animation_mode, .keep = 0x10});
        // The frame counter becomes transition_frame when a transition is made.
        memory.set_u32(kernel::frame_counter.address, 1234);
        set(o, game_object::flags, 0x80000801u);
        callee_fakes().on("log_transition_state", [this](uint8_t*, morvex_context*) {
            locks.push_back(static_cast<int16_t>(memory.u16(transition_lock.address)));
        });
    }
    // Arguments are the player, the restart flag and the transition id. The result is 1 when the
    // transition is made and 0 when it is refused.
    uint32_t make(uint32_t id, uint32_t restart = 1) { return call(player_make_transition, {p, restart, id}); }
    uint32_t state_task() const { return fighter[0].state_task(); }
    uint32_t animation_task() const { return fighter[0].animation_task(); }
    uint32_t task_word(uint32_t task, uint32_t offset) { return memory.u32(task + offset); }

    uint32_t p = 0, o = 0;
    std::vector<int16_t> locks; // the lock as each transition was logged
};

TEST_F(FighterTransitions, MakeWritesEveryFieldOfTheTransition) {
    set(p, player_record::row, 0x80123400);
    set(p, player_record::action_index, 6);
    set(p, player_record::state_flags, 0x13);
    set(fighter[1].p, player_record::hit_holdoff, 1);
    // Without this, state 0's diversion span would send the move into state 1 through state 3 and
    // change the task fields checked below.
    memory.set_u16(field(p, player_record::diversion_index) + 2, 0); // no diversions out of state 0

    // Id 2 selects row 1, which enters state 1 through action 1 and move 1.
    EXPECT_EQ(make(2), 1u);

    const uint32_t rows = field(p, player_record::transition_rows);
    EXPECT_EQ(field(p, player_record::previous_row), 0x80123400u);
    // Row 1 sits 28 bytes past the table start. Actions are read 20 bytes apart and moves 16 bytes
    // apart in the lines below.
    EXPECT_EQ(field(p, player_record::row), rows + 28);
    EXPECT_EQ(field(p, player_record::row_index), 1);
    EXPECT_EQ(field(p, player_record::transition_id), 2);
    EXPECT_EQ(field(p, player_record::exit_list), 12);
    EXPECT_EQ(field(p, player_record::previous_action), 6);
    EXPECT_EQ(field(p, player_record::action_index), 1);
    EXPECT_EQ(field(p, player_record::action), action_table.address + 20);
    EXPECT_EQ(field(p, player_record::move), field(p, player_record::move_records) + 16);
    EXPECT_EQ(field(p, player_record::previous_state_flags), 0x13u);
    EXPECT_EQ(field(p, player_record::state_flags), 0x11u) << "set | (old & keep)";
    EXPECT_EQ(field(p, player_record::previous_combat_state), 0);
    EXPECT_EQ(field(p, player_record::combat_state), 1);
    EXPECT_EQ(field(p, player_record::combat_state_rec), state_of(0, 0)) << "the state changes when it is entered";
    EXPECT_EQ(field(p, player_record::transition_frame), 1234u);
    EXPECT_EQ(field(p, player_record::auto_countdown), 9);
    // The move's forward value -3 is stored as a 32-bit word.
    EXPECT_EQ(memory.u32(o + 0x18), 0xFFFFFFFDu) << "forward-motion factor, sign-extended";
    EXPECT_EQ(field(o, game_object::flags), 0x80000001u) << "0x800 cleared";
    // The opponent's hold-off goes from 1 up to 3. The next test shows a higher value is kept.
    EXPECT_EQ(field(fighter[1].p, player_record::hit_holdoff), 3);

    // The state task starts at once (delay 0) with the state-change callback. The action's
    // callback waits in next_callback until the state has been entered.
    EXPECT_EQ(field(state_task(), object_task::callback), address_of::anim_change_combat_state);
    EXPECT_EQ(field(state_task(), object_task::flags), 1u);
    EXPECT_EQ(field(state_task(), object_task::delay), 0);
    EXPECT_EQ(field(state_task(), state_task::next_callback), state_callback);
    EXPECT_EQ(field(state_task(), state_task::entering_state), 1u);
    EXPECT_EQ(field(state_task(), state_task::target_start), 0u);
    EXPECT_EQ(field(animation_task(), object_task::callback), animation_mode);
    EXPECT_EQ(field(animation_task(), object_task::flags), 1u);
    EXPECT_EQ(field(animation_task(), object_task::delay), 7) << "the move's animation delay";

    // Logged once per transition with the player and the transition id.
    EXPECT_EQ(callee_fakes().texts("log_transition_state"), (std::vector<std::string>{"log_transition_state(800AA488,2)"}));
    // The transition lock reads 0 at the moment of logging.
    EXPECT_EQ(locks, (std::vector<int16_t>{0}));
}

TEST_F(FighterTransitions, OpponentHoldOffIsOnlyRaised) {
    set(fighter[1].p, player_record::hit_holdoff, 5);
    make(2);
    EXPECT_EQ(field(fighter[1].p, player_record::hit_holdoff), 5);
}

TEST_F(FighterTransitions, RestartOrContinueTheCombatState) {
    struct Row {
        const char* name;
        int16_t current;
        uint32_t restart;
        uint32_t state_callback_after;
        int16_t combat_state_after;
    };
    // The combat-state callback stays in place only when the move enters the current state and
    // restart is 0. Restarting, or moving into another state, installs the state-change callback.
    const Row rows[] = {
        {"into the current state without restart: it plays on", 1, 0, state_callback, 1},
        {"into the current state with restart", 1, 1, address_of::anim_change_combat_state, 1},
        {"into another state without restart", 0, 0, address_of::anim_change_combat_state, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        // Puts fighter 0 into combat state row.current before the move.
        play_state(0, row.current);
        memory.set_u16(field(p, player_record::diversion_index) + 2, 0); // no diversions out of state 0
        EXPECT_EQ(make(2, row.restart), 1u);
        EXPECT_EQ(field(state_task(), object_task::callback), row.state_callback_after);
        EXPECT_EQ(field(state_task(), object_task::flags), 1u);
        EXPECT_EQ(field(p, player_record::combat_state), row.combat_state_after);
        EXPECT_EQ(field(p, player_record::action_index), 1) << "the action changes in every case";
        EXPECT_EQ(field(p, player_record::move), field(p, player_record::move_records) + 16);
    }
}

TEST_F(FighterTransitions, ARowWithoutCombatStateGivesTheStateCallbackAtOnce) {
    // Id 8 is row 4, whose state is -1. The action's callback is installed directly and the combat
    // state stays 0.
    EXPECT_EQ(make(8), 1u);
    EXPECT_EQ(field(state_task(), object_task::callback), state_callback);
    EXPECT_EQ(field(p, player_record::combat_state), 0);
}

TEST_F(FighterTransitions, RefusedCheckChangesNothing) {
    uint32_t checked = 0;
    const uint32_t check = guest_callback([&](uint8_t*, morvex_context* c) {
        checked = morvex::a0(c);
        morvex::return_u32(c, 0);
    });
    // Action 2 belongs to row 5 (id 10), and its check returns 0.
    action(2, Action{.set = 0x1, .state = state_callback, .animation = animation_mode, .check = check});
    set(p, player_record::exit_list, 2);
    // Byte snapshots of the player record and the fixture tasks. Comparing them whole shows that a
    // refused move writes nothing.
    std::vector<uint8_t> before(0x5F50), after(0x5F50), tasks_before(0x400), tasks_after(0x400);
    memory.read_bytes(p, before);
    memory.read_bytes(fixture_tasks, tasks_before);

    EXPECT_EQ(make(10), 0u);
    EXPECT_EQ(checked, o) << "the check gets the fighter object";
    memory.read_bytes(p, after);
    memory.read_bytes(fixture_tasks, tasks_after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(tasks_before, tasks_after);
    // No log, camera or other fake call happens on a refusal.
    EXPECT_TRUE(callee_fakes().calls().empty());

    // The same transition goes through once the check returns 1.
    const uint32_t accepting = guest_callback([](uint8_t*, morvex_context* c) { morvex::return_u32(c, 1); });
    action(2, Action{.check = accepting});
    EXPECT_EQ(make(10), 1u);
    EXPECT_EQ(field(p, player_record::row_index), 5);
}

// Leaving state 0 for state 1 or 2 goes through an interposed state when the
// state's diversion span names the target.
TEST_F(FighterTransitions, DiversionsThroughInterposedStates) {
    struct Row {
        const char* name;
        uint32_t id;
        int16_t frame;
        bool pending;
        uint32_t start;
        uint32_t interposed;
    };
    // Id 2 enters state 1 through diversion 0, whose bound is frame 6: frame 5 waits and frame 6
    // applies at once. Id 4 enters state 2 through diversion 1, whose bound is 8, and frame 9
    // applies at once.
    const Row rows[] = {
        {"target 1 before the bound: waits for frame 6", 2, 5, true, 4, 3},
        {"target 1 at the bound: at once", 2, 6, false, 4, 3},
        {"target 2, the second record", 4, 9, false, 5, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        set_frame(0, row.frame);
        set(state_task(), object_task::callback, 0x80F10020);
        EXPECT_EQ(make(row.id), 1u);
        // The animation task is ended in every row, whether or not the diversion applies at once.
        EXPECT_EQ(field(animation_task(), object_task::callback), kernel::address_of::task_end);
        EXPECT_EQ(field(state_task(), state_task::target_start), row.start);
        EXPECT_EQ(field(state_task(), state_task::interposed_state), row.interposed);
        EXPECT_EQ(field(state_task(), state_task::next_animation_mode), animation_mode);
        EXPECT_EQ(field(state_task(), state_task::next_callback), state_callback);
        // A pending diversion adds flag 4, wakes at the bound frame and queues the apply callback
        // with flags 1. Only a diversion applied at once sets 0x20000 in state_flags2.
        if (row.pending) {
            EXPECT_EQ(field(state_task(), object_task::flags), 1u | 4u);
            EXPECT_EQ(field(state_task(), object_task::callback), 0x80F10020u) << "the running callback stays";
            EXPECT_EQ(field(state_task(), object_task::wake), 6);
            EXPECT_EQ(field(state_task(), object_task::pending_flags), 1u);
            EXPECT_EQ(field(state_task(), object_task::pending_callback),
                      address_of::anim_apply_diverted_combat_state);
            EXPECT_EQ(field(p, player_record::state_flags2), 0u);
        } else {
            EXPECT_EQ(field(state_task(), object_task::flags), 1u);
            EXPECT_EQ(field(state_task(), object_task::callback), address_of::anim_apply_diverted_combat_state);
            EXPECT_EQ(field(p, player_record::state_flags2), 0x20000u);
        }
    }
}

TEST_F(FighterTransitions, CameraCutInStartsWithTheTransition) {
    // Entry 7 of the model's animation table is state 4's animation, which the camera receives.
    const uint32_t animations = fixture_models + 0x1000;
    set(fighter[0].model, models::model_record::animation_table, animations);
    memory.set_u32(animations + 4 * 7, 0x80ABCDE0);
    set(camera_task, object_task::flags, 0x80);
    EXPECT_EQ(make(6), 1u);
    // The camera state is saved and its animation set before the transition is logged.
    EXPECT_EQ(calls(), (std::vector<std::string>{"camera_save_state(80340000)",
                                                 "camera_set_animation(80340000,80ABCDE0)",
                                                 "log_transition_state(800AA488,6)"}));
    EXPECT_EQ(field(camera_task, object_task::callback), models::address_of::camera_cutscene_playback);
    EXPECT_EQ(field(camera_task, object_task::flags), 1u);
    EXPECT_EQ(field(camera_task, object_task::delay), 0);

    // A cut-in that starts at a frame of the state waits for the state.
    SetUp();
    // A camera start frame of 5 on state 3 holds the cut-in back, so no animation is set during
    // the transition.
    memory.set_u16(state_of(0, 3) + combat_state_record::camera_start.offset, 5);
    make(6);
    EXPECT_TRUE(callee_fakes().calls_of("camera_set_animation").empty());
}

TEST_F(FighterTransitions, MovesByNumberAndForcedMoves) {
    set(state_task(), object_task::flags, 1 | 4);
    EXPECT_EQ(call(player_apply_move, {p, 4, 1}), 1u);
    EXPECT_EQ(field(p, player_record::transition_id), 8) << "move 4 names transition 8";
    EXPECT_EQ(field(p, player_record::row_index), 4);

    // Move 5's check refuses: only the cancelled wait remains.
    SetUp();
    action(2, Action{.check = guest_callback([](uint8_t*, morvex_context* c) { morvex::return_u32(c, 0); })});
    set(state_task(), object_task::flags, 0x80 | 4 | 1);
    EXPECT_EQ(call(player_apply_move, {p, 5, 0}), 0u);
    EXPECT_EQ(field(state_task(), object_task::flags), 0x81u) << "a pending wait is cancelled";

    SetUp();
    // Move 1 maps to transition id 2 through move_table.
    call(player_force_move, {p, 1, 1});
    EXPECT_EQ(field(p, player_record::transition_id), 2) << "a human fighter makes the move";

    SetUp();
    // For a computer fighter the call goes to ai_force_move with the player, 110 (0x6E) and the
    // flag, and its result 7 is returned. auto_countdown is cleared and no transition is made.
    set_computer(0, true);
    set(p, player_record::auto_countdown, 40);
    callee_fakes().on("ai_force_move", [](uint8_t*, morvex_context* c) { morvex::return_u32(c, 7); });
    EXPECT_EQ(call(player_force_move, {p, 110, 1}), 7u);
    EXPECT_EQ(callee_fakes().texts("ai_force_move"), (std::vector<std::string>{"ai_force_move(800AA488,6E,1)"}));
    EXPECT_EQ(field(p, player_record::auto_countdown), 0);
    EXPECT_EQ(field(p, player_record::transition_id), 0) << "the computer opponent makes it";
}

} // namespace
} // namespace quellmar::test
