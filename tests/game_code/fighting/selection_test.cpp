// The selectors as a case table: successor rows of the current transition,
// the controller's input and the fighter's state, and which successor is made
// or buffered.

#include <functional>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;
namespace controller_record = kernel::controller_record;

// Runs player_select_transition and ai_select_transition over case tables: each case builds a
// character whose current transition has the given successor rows, arranges controller input and
// fighter state, and checks the return value and which successor was made or buffered. The order
// is SetUp, build, arrange, call and then the checks. A fake log_transition_state records the
// transition lock at each call, and every case expects the lock back at 0 afterwards. Both combat
// states span frames 2 to 10, which the frame-exact and buffered cases test against.
constexpr int16_t last_frame = 10;
constexpr int16_t first_frame = 2;

// made and buffered give a successor's number in the list, 1 for the first; allow is passed as the
// call's second argument and 0 withholds leave for default rows.
struct SelectionCase {
    const char* name;
    std::vector<TransitionRow> successors; // rows 1..n, in list order
    std::function<void()> arrange;
    uint32_t result;
    int made = 0;     // successor number made, 0 none
    int buffered = 0; // successor number buffered
    uint32_t allow = 1;
};

class FighterSelection : public FighterFixture {
protected:
    // The current transition is position 0 (row 0); its successors start at
    // position 2, successor i at position 2i with row i and move i.
    void build(const std::vector<TransitionRow>& successors) {
        CharacterData d;
        d.rows = {TransitionRow{}};
        d.moves = {Move{}};
        // The transitions list holds pairs of row number and successor-list position: 0 points at
        // position 2, successor i sits at position 2i with row i and its own list at 100 + 2(i -
        // 1), and -1, -1 ends the list.
        d.transitions = {0, 2};
        for (size_t i = 0; i < successors.size(); i++) {
            TransitionRow row = successors[i];
            row.move = static_cast<int16_t>(i + 1);
            d.rows.push_back(row);
            // Each successor's move has a chain window of 5, which fits the 105 - 100 frames
            // counted since the transition.
            d.moves.push_back(Move{.chain_window = 5});
            d.transitions.push_back(static_cast<int16_t>(i + 1));
            d.transitions.push_back(static_cast<int16_t>(100 + 2 * i));
        }
        d.transitions.insert(d.transitions.end(), {-1, -1});
        d.states = {CombatState{.first = first_frame, .last = last_frame}, CombatState{.first = first_frame, .last = last_frame}};
        d.diversion_spans = {DiversionSpan{}, DiversionSpan{}};
        install(0, d);
        // Action 1 sets a value so its check passes, while action 2 runs refusing, so rows using
        // action 2 are turned down.
        action(1, Action{.set = 0x1});
        action(2, Action{.check = refusing});
        set(p, player_record::exit_list, 2);
        set_frame(0, 5);
        // The frame counter at 105 against a transition frame of 100 puts chain rows exactly at
        // the end of their window.
        memory.set_u32(kernel::frame_counter.address, 105);
        set(p, player_record::transition_frame, 100);
    }
    void press(uint16_t buttons) { memory.set_u16(controller(0) + controller_record::pressed.offset, buttons); }
    void hold(uint16_t buttons) { memory.set_u16(controller(0) + controller_record::held.offset, buttons); }
    uint8_t changed() { return memory.u8(controller(0) + controller_record::changed.offset); }
    void turn_back() { set(p, player_record::state_flags, field(p, player_record::state_flags) | 0x8); }

    void SetUp() override {
        FighterFixture::SetUp();
        p = fighter[0].p;
        // The guest callback returns 0, which is what makes a row's check refuse.
        refusing = guest_callback([](uint8_t*, morvex_context* c) { morvex::return_u32(c, 0); });
        callee_fakes().on("log_transition_state", [this](uint8_t*, morvex_context*) {
            locks.push_back(static_cast<int16_t>(memory.u16(transition_lock.address)));
        });
        locks.clear();
    }

    void expect_outcome(const SelectionCase& c) {
        const uint32_t task = fighter[0].state_task();
        if (c.made != 0) {
            // A made successor's transition id is its list position, 2i, and its row index is i.
            EXPECT_EQ(field(p, player_record::transition_id), 2 * c.made);
            EXPECT_EQ(field(p, player_record::row_index), c.made);
        } else {
            EXPECT_EQ(field(p, player_record::transition_id), 0) << "nothing made";
        }
        if (c.buffered != 0) {
            EXPECT_EQ(field(task, object_task::flags) & 4, 4u);
            EXPECT_EQ(field(task, state_task::next_callback), static_cast<uint32_t>(2 * c.buffered));
            EXPECT_EQ(field(task, state_task::deferred_id), 2 * c.buffered);
            // Rows are 28 bytes apart, so the buffered successor's entering state points at row i
            // of the character's rows.
            EXPECT_EQ(field(task, state_task::entering_state), field(p, player_record::transition_rows) + 28 * c.buffered);
            EXPECT_EQ(field(task, object_task::pending_callback), address_of::anim_apply_deferred_transition);
            EXPECT_EQ(field(task, object_task::pending_flags), 0x41u);
            // The buffered change waits until frame 9, one before the state's last frame.
            EXPECT_EQ(field(task, object_task::wake), last_frame - 1);
            EXPECT_EQ(field(p, player_record::exit_list), 2) << "the successors stay until it is made";
        } else {
            EXPECT_EQ(field(task, object_task::flags) & 4, 0u) << "nothing buffered";
        }
        EXPECT_EQ(memory.u16(transition_lock.address), 0u);
    }

    uint32_t p = 0;
    uint32_t refusing = 0;
    std::vector<int16_t> locks;
};

TEST_F(FighterSelection, ControllerSelectionCases) {
    const TransitionRow button{.button = 0x8000, .flags = 0x1, .action = 1, .state = 1, .mask = 0xFF00};
    const TransitionRow code_zero{.button = 0, .flags = 0x1, .action = 1, .state = 1, .mask = 0x1234};
    const TransitionRow fallback{.flags = 0x2, .action = 1, .state = 1};
    const TransitionRow immediate{.flags = 0x8, .action = 1, .state = 1};
    const TransitionRow lenient{.button = 0xFFFF, .flags = 0x10 | 0x800, .action = 1, .state = 1, .mask = 0x00FF};
    const TransitionRow exact{.button = 0x8000, .flags = 0x1 | 0x20, .action = 1, .state = 1, .mask = 0xFF00};
    const TransitionRow chain{.button = 0x8000, .flags = 0x1 | 0x40, .action = 1, .state = 1, .mask = 0xFF00};
    const TransitionRow buffered{.button = 0x8000, .flags = 0x1 | 0x4, .action = 1, .state = 1, .mask = 0xFF00};
    const TransitionRow buffer_only{.button = 0x8000, .flags = 0x4, .action = 1, .state = 1, .mask = 0xFF00};
    // Copies a row with new flags and action; action 2 is the refusing one.
    auto with = [](TransitionRow row, uint16_t flags, int16_t action_index) {
        row.flags = flags;
        row.action = action_index;
        return row;
    };

    const std::vector<SelectionCase> cases = {
        {"exact button", {button}, [this] { press(0x8000); }, 1, 1},
        {"bits outside the mask do not count", {button}, [this] { press(0x8001); }, 1, 1},
        {"another button", {button}, [this] { press(0x4000); }, 0},
        {"button code 0 matches without input, whatever the mask", {code_zero}, [] {}, 1, 1},
        {"the first matching row fires", {button, button}, [this] { press(0x8000); }, 1, 1},
        {"a refused row lets the next one fire", {with(button, 0x1, 2), button}, [this] { press(0x8000); }, 1, 2},
        {"the later of two default rows", {fallback, fallback}, [] {}, 1, 2},
        {"default rows need the caller's leave", {fallback, fallback}, [] {}, 0, 0, 0, 0},
        {"a button row fires before the default", {fallback, button}, [this] { press(0x8000); }, 1, 2},
        {"a turn-dependent default without 0x800 never qualifies", {with(fallback, 0x2 | 0x10, 1)},
         [this] { turn_back(); }, 0},
        {"a turned default while the back is turned", {with(fallback, 0x2 | 0x10 | 0x800, 1)},
         [this] { turn_back(); }, 1, 1},
        {"a turned default while facing", {with(fallback, 0x2 | 0x10 | 0x800, 1)}, [] {}, 0},
        {"an immediate row once the countdown is out", {immediate}, [] {}, 1, 1},
        {"an immediate row while the countdown runs", {immediate},
         [this] { set(p, player_record::auto_countdown, 3); }, 0},
        {"a refused immediate row", {with(immediate, 0x8, 2), code_zero}, [] {}, 1, 2},
        {"a lenient turned match of any button", {lenient}, [this] { press(0x0001); turn_back(); }, 1, 1},
        {"a lenient row while facing needs its exact code", {lenient}, [this] { press(0x0001); }, 0},
        {"a lenient row without input", {lenient}, [this] { turn_back(); }, 0},
        {"a frame-exact row on the last frame", {exact}, [this] { press(0x8000); set_frame(0, last_frame); }, 1, 1},
        {"a frame-exact row before it", {exact}, [this] { press(0x8000); set_frame(0, last_frame - 1); }, 0},
        {"a frame-exact row on the first frame of a late state", {exact}, [this] {
             press(0x8000);
             set_frame(0, first_frame);
             set(p, player_record::state_flags, 0x800);
         }, 1, 1},
        {"a chain row at the end of its window", {chain}, [this] { press(0x8000); }, 1, 1},
        {"a chain row one frame late", {chain}, [this] {
             press(0x8000);
             memory.set_u32(kernel::frame_counter.address, 106);
         }, 0},
        {"a buffered row before the last frame", {buffered}, [this] { press(0x8000); }, 1, 0, 1},
        {"a buffered row on the last frame fires", {buffered}, [this] { press(0x8000); set_frame(0, last_frame); }, 1, 1},
        {"a buffered row of a late state fires", {buffered}, [this] {
             press(0x8000);
             set(p, player_record::state_flags, 0x4000);
         }, 1, 1},
        {"a buffer-only row while another state plays", {buffer_only}, [this] {
             press(0x8000);
             set(p, player_record::combat_state, 1);
         }, 0},
        {"a buffer-only row", {buffer_only}, [this] { press(0x8000); }, 1, 0, 1},
        {"a lenient buffered row", {with(lenient, 0x10 | 0x800 | 0x4, 1)}, [this] {
             press(0x0001);
             turn_back();
         }, 1, 0, 1},
        {"held buttons", {button}, [this] {
             hold(0x8000);
             set(p, player_record::state_flags, 0x1000);
         }, 1, 1},
        {"held buttons unread", {button}, [this] { hold(0x8000); }, 0},
        {"no input once the round is over", {button, code_zero}, [this] {
             press(0x8000);
             memory.set_u8(modes::round_end_flag.address, 1);
         }, 1, 2},
    };
    // SCOPED_TRACE names the failing case, and SetUp before build gives every case a fresh
    // fixture.
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        build(c.successors);
        c.arrange();
        EXPECT_EQ(call(player_select_transition, {p, c.allow}), c.result);
        expect_outcome(c);
    }
}

TEST_F(FighterSelection, ControllerByteAndLock) {
    struct Row {
        const char* name;
        TransitionRow row;
        bool turned;
        uint16_t input;
        uint8_t changed_after;
        std::vector<int16_t> locks;
    };
    // The changed byte starts at 7 and is cleared by these selections, except the lenient turned
    // match, which leaves 1; button and lenient rows log with the lock at 0, immediate and default
    // rows with it at 1.
    const Row rows[] = {
        {"button row", TransitionRow{.button = 0x8000, .flags = 1, .action = 1, .state = 1, .mask = 0xFFFF}, false,
         0x8000, 0, {0}},
        {"immediate row", TransitionRow{.flags = 8, .action = 1, .state = 1}, false, 0, 0, {1}},
        {"default row", TransitionRow{.flags = 2, .action = 1, .state = 1}, false, 0, 0, {1}},
        {"lenient row", TransitionRow{.button = 0, .flags = 0x810, .action = 1, .state = 1}, true, 0x20, 1, {0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        build({row.row});
        // A non-zero start shows that selection writes the changed byte rather than leaving it.
        memory.set_u8(controller(0) + controller_record::changed.offset, 7);
        press(row.input);
        if (row.turned) turn_back();
        EXPECT_EQ(call(player_select_transition, {p, 1}), 1u);
        EXPECT_EQ(changed(), row.changed_after);
        EXPECT_EQ(locks, row.locks);
        EXPECT_EQ(memory.u16(transition_lock.address), 0u);
    }
}

TEST_F(FighterSelection, DefaultRowTakesItsSuccessors) {
    build({TransitionRow{.flags = 2, .action = 1, .state = 1}});
    call(player_select_transition, {p, 1});
    // Making successor 1 switches the exit list to its own list at position 100.
    EXPECT_EQ(field(p, player_record::exit_list), 100);
}

// The computer's selector takes the first default row, skips button rows, and stops at a refused
// default without trying later rows.
TEST_F(FighterSelection, ComputerDefault) {
    const TransitionRow fallback{.flags = 0x2, .action = 1, .state = 1};
    const TransitionRow refused{.flags = 0x2, .action = 2, .state = 1};
    const TransitionRow button{.button = 0, .flags = 0x1, .action = 1, .state = 1};
    struct Row {
        const char* name;
        std::vector<TransitionRow> successors;
        uint32_t result;
        int made;
    };
    const Row rows[] = {
        {"the first of two defaults", {fallback, fallback}, 1, 1},
        {"button rows are passed over", {button, fallback}, 1, 2},
        {"a refused default ends the scan", {refused, fallback}, 0, 0},
        {"no default", {button}, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        build(row.successors);
        EXPECT_EQ(call(ai_select_transition, {p}), row.result);
        EXPECT_EQ(field(p, player_record::transition_id), 2 * row.made);
        if (row.made != 0) {
            // Successor i's own list is at 100 + 2(i - 1), so made 2 leaves the exit list at 102.
            EXPECT_EQ(field(p, player_record::exit_list), 100 + 2 * (row.made - 1));
            EXPECT_EQ(locks, (std::vector<int16_t>{1}));
        }
        EXPECT_EQ(memory.u16(transition_lock.address), 0u);
    }
}

} // namespace
} // namespace quellmar::test
