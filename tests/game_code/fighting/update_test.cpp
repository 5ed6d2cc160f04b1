// The fighter's per-frame update read as a log of its calls, and the
// back-turned test on the real angle arithmetic.

#include <functional>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Formats a call the way the recording fakes print it, so expected logs can be compared with
// calls() as plain strings.
std::string text(const char* name, std::vector<uint32_t> args) { return FakeCall{name, std::move(args)}.text(); }

// Sets up a standard frame in which fighter 0 (record p, object o) is updated against fighter 1
// (record q). Fighter 0's state 0 does 5 damage and has trails on frames 2 to 7, the opponent's
// state 0 is active on frames 4 to 6, and the pair is 500 apart against a reach of 600, so both
// the ground punch test and the ground kick test run.
class FighterUpdateTest : public FighterFixture {
protected:
    void SetUp() override {
        FighterFixture::SetUp();
        p = fighter[0].p;
        q = fighter[1].p;
        o = fighter[0].object;
        CharacterData mine;
        // Flags 0x40 and 0x800 switch on trails 0 and 2; with only 0x40 left, the update takes the
        // air tests instead, as the "not in a grounded stance" case shows.
        mine.states[0] = CombatState{.damage = 5, .trail_first = 2, .trail_end = 8, .flags = 0x40 | 0x800 | 0x400};
        install(0, mine);
        CharacterData theirs;
        // 0x40 in the opponent's flags lets the punch test run and 0x800 lets the kick test run
        // (see the "punch only" and "kick only" cases).
        theirs.states[0] = CombatState{.active_first = 4, .active_last = 6, .flags = 0x2040 | 0x1820};
        install(1, theirs);
        set(p, player_record::character, 3);
        set(p, player_record::has_trail_1, 1);
        set(p, player_record::input_ready, 1);
        set(p, player_record::exit_list, 0);
        // A changed controller lets the frame reach player_select_transition with 0; the "input
        // unchanged" case sets this to 0 and that call is dropped.
        memory.set_u8(controller(0) + kernel::controller_record::changed.offset, 1);
        // Request 40 makes the update call func_800338D0 and func_80033D64; the "no practice" case
        // sets 0 and both calls disappear.
        memory.set_u16(modes::game_request.address, 40);
        memory.set_u32(modes::practice_user_mode.address, 16);
        memory.set_u32(modes::practice_dummy_mode.address, 66);
        // A distance of 500 is within the reach of 600; 601 skips the hit tests.
        memory.set_u32(models::pair_distance.address, 500);
        memory.set_u32(reach_sum.address, 600);
        set(fighter[0].model, models::model_record::root_world[13], -50.0f);
        // Fighter 0's frame 4 lies inside its trail window, and the opponent's frame 5 lies inside
        // its active window of 4 to 6.
        set_frame(0, 4);
        set_frame(1, 5);
    }

    // Runs one update of fighter 0 through its object.
    void update() { call(player_update, {o}); }

    // Refreshed by every SetUp from the fixture's fighters.
    uint32_t p = 0, q = 0, o = 0;
};

// The standard frame logs, in order: the model update, four trail renders with trails 0 and 2 on,
// the lighting call, the two practice calls, a selection with 0, then the ground punch and kick
// tests against the opponent.
TEST_F(FighterUpdateTest, CallsItsServicesInOrder) {
    update();
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           text("model_update", {o}),
                           text("hitbox_render_update", {p + 0xDE8, 1}),
                           text("hitbox_render_update", {p + 0x2240, 0}),
                           text("hitbox_render_update", {p + 0x3698, 1}),
                           text("hitbox_render_update", {p + 0x4AF0, 0}),
                           text("func_80037E28", {o}),
                           text("func_800338D0", {}),
                           text("func_80033D64", {}),
                           text("player_select_transition", {p, 0}),
                           text("check_punch_ground", {p, q}),
                           text("check_kick_ground", {p, q}),
                       }));
    // Readiness stays set after an ordinary frame.
    EXPECT_EQ(field(p, player_record::input_ready), 1);
}

// Each case changes the standard frame and names the calls that follow the
// lighting step (or, for the cases before it, the whole log's difference).
struct UpdateCase {
    const char* name;
    // The changes made after SetUp, on top of the standard frame.
    std::function<void()> arrange;
    std::vector<std::string> tail; // calls after func_80037E28 / the trails
};

class FighterUpdateCases : public FighterUpdateTest {
protected:
    // Cuts the log down to the calls after the first run of hitbox_render_update calls, also
    // skipping one func_80037E28 directly after that run; rfind(..., 0) == 0 is a prefix test. If
    // no trail call was logged, find_if returns end and the result is empty, which is what the
    // paused frame case expects.
    std::vector<std::string> after_lighting() {
        std::vector<std::string> log = calls();
        const auto at = std::find_if(log.begin(), log.end(),
                                     [](const std::string& c) { return c.rfind("hitbox_render_update", 0) == 0; });
        auto last = at;
        while (last != log.end() && last->rfind("hitbox_render_update", 0) == 0) ++last;
        // The lighting call is skipped only when present, so for an unlit character the next call
        // stays in the tail.
        if (last != log.end() && last->rfind("func_80037E28", 0) == 0) ++last;
        return {last, log.end()};
    }
};

// Covers readiness, the computer player, the auto countdown, the hold-off and the hit window. A
// computer fighter gets ai_update and no selection unless the practice demo is on. auto_countdown
// 1 fires a selection with 1, while 2 gives a selection with 0. hit_holdoff 2 skips the hit tests,
// while 1 lets them run. The active window includes both of its ends, 4 and 6.
TEST_F(FighterUpdateCases, SelectionHoldOffAndHitTests) {
    const auto P = [this] { return fighter[0].p; };
    const std::string practice_1 = text("func_800338D0", {});
    const std::string practice_2 = text("func_80033D64", {});
    const std::vector<UpdateCase> cases = {
        {"paused frame", [this] { memory.set_u8(kernel::task_freeze.address, 1); }, {}},
        {"no practice", [this] { memory.set_u16(modes::game_request.address, 0); }, {"select0", "pg", "kg"}},
        {"computer", [this] { set_computer(0, true); }, {"p1", "p2", "ai", "pg", "kg"}},
        {"computer suspended", [this] {
             set_computer(0, true);
             set(p, player_record::state_flags2, 0x20000);
         }, {"p1", "p2", "pg", "kg"}},
        {"computer in the practice demo", [this] {
             set_computer(0, true);
             memory.set_u32(modes::practice_demo_on.address, 1);
         }, {"p1", "p2", "ai", "select0", "pg", "kg"}},
        {"computer in the demo, blocked", [this] {
             set_computer(0, true);
             memory.set_u32(modes::practice_demo_on.address, 1);
             set(p, player_record::state_flags, 0x2000);
         }, {"p1", "p2", "ai", "pg", "kg"}},
        {"computer with selection suspended takes the controller's way", [this] {
             set_computer(0, true);
             set(p, player_record::state_flags, 0x100000);
         }, {"p1", "p2", "pg", "kg"}},
        {"round over", [this] { memory.set_u8(modes::round_end_flag.address, 1); },
         {"p1", "p2", "pg", "kg"}},
        {"not ready after spawn", [this] { set(p, player_record::input_ready, 0); },
         {"p1", "p2", "pg", "kg"}},
        {"auto countdown fires", [this] { set(p, player_record::auto_countdown, 1); },
         {"p1", "p2", "select1", "pg", "kg"}},
        {"auto countdown fires without successors", [this] {
             set(p, player_record::auto_countdown, 1);
             set(p, player_record::exit_list, -1);
         }, {"p1", "p2", "select1", "pg", "kg"}},
        {"auto countdown runs", [this] { set(p, player_record::auto_countdown, 2); },
         {"p1", "p2", "select0", "pg", "kg"}},
        {"no successors", [this] { set(p, player_record::exit_list, -1); }, {"p1", "p2", "pg", "kg"}},
        {"input unchanged", [this] {
             memory.set_u8(controller(0) + kernel::controller_record::changed.offset, 0);
         }, {"p1", "p2", "pg", "kg"}},
        {"state task waits for a frame", [this] {
             set(fighter[0].state_task(), kernel::object_task::flags, 5);
         }, {"p1", "p2", "pg", "kg"}},
        {"default stance", [this] { set(p, player_record::state_flags, 0x400); },
         {"p1", "p2", "pg", "kg"}},
        {"hold-off running", [this] { set(p, player_record::hit_holdoff, 2); },
         {"p1", "p2", "select0"}},
        {"last frame of the hold-off", [this] { set(p, player_record::hit_holdoff, 1); },
         {"p1", "p2", "select0", "pg", "kg"}},
        {"too far apart", [this] { memory.set_u32(models::pair_distance.address, 601); },
         {"p1", "p2", "select0"}},
        {"never hit in this state", [this] {
             // 0x40000 in the fighter's own state flags stops the hit tests, even though the
             // opponent is in range and active.
             memory.set_u32(state_of(0, 0) + combat_state_record::flags.offset, 0x40000);
         }, {"p1", "p2", "select0"}},
        {"first active frame", [this] { set_frame(1, 4); }, {"p1", "p2", "select0", "pg", "kg"}},
        {"last active frame", [this] { set_frame(1, 6); }, {"p1", "p2", "select0", "pg", "kg"}},
        {"after the active window", [this] { set_frame(1, 7); }, {"p1", "p2", "select0"}},
        {"before the active window", [this] { set_frame(1, 3); }, {"p1", "p2", "select0"}},
        {"in the air", [this] {
             set(fighter[0].model, models::model_record::root_world[13], -100.0f);
         }, {"p1", "p2", "select0", "pa", "ka"}},
        {"not in a grounded stance", [this] {
             memory.set_u32(state_of(0, 0) + combat_state_record::flags.offset, 0x40);
         }, {"p1", "p2", "select0", "pa", "ka"}},
        {"punch only", [this] {
             memory.set_u32(state_of(1, 0) + combat_state_record::flags.offset, 0x40);
         }, {"p1", "p2", "select0", "pg"}},
        {"kick only", [this] {
             memory.set_u32(state_of(1, 0) + combat_state_record::flags.offset, 0x800);
         }, {"p1", "p2", "select0", "kg"}},
        {"a punch that lands keeps the kick untested", [this] {
             // The fake punch test starts a hold-off of 3 and the kick test is then skipped, so
             // the update reads the hold-off again between the two tests.
             callee_fakes().on("check_punch_ground", [this](uint8_t*, morvex_context*) {
                 set(p, player_record::hit_holdoff, 3);
             });
         }, {"p1", "p2", "select0", "pg"}},
    };
    for (const UpdateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Rerun for each case so that every case starts from the standard frame with a fresh log.
        SetUp();
        c.arrange();
        update();
        std::vector<std::string> expected;
        for (const std::string& short_name : c.tail) {
            // p1 and p2 stand for the two practice calls, which take no arguments.
            if (short_name == "p1") expected.push_back(practice_1);
            else if (short_name == "p2") expected.push_back(practice_2);
            else if (short_name == "ai") expected.push_back(text("ai_update", {p}));
            else if (short_name == "select0") expected.push_back(text("player_select_transition", {p, 0}));
            else if (short_name == "select1") expected.push_back(text("player_select_transition", {p, 1}));
            else if (short_name == "pg") expected.push_back(text("check_punch_ground", {p, q}));
            else if (short_name == "pa") expected.push_back(text("check_punch_air", {p, q}));
            else if (short_name == "kg") expected.push_back(text("check_kick_ground", {p, q}));
            else if (short_name == "ka") expected.push_back(text("check_kick_air", {p, q}));
        }
        // On failure the whole log is printed, not just the tail.
        EXPECT_EQ(after_lighting(), expected) << ::testing::PrintToString(calls());
    }
}

// A frozen task frame leaves readiness, the hold-off and the countdown as they were, and the log
// stops at the lighting call.
TEST_F(FighterUpdateTest, PausedFrameKeepsCountersAndReadiness) {
    memory.set_u8(kernel::task_freeze.address, 1);
    set(p, player_record::input_ready, 0);
    set(p, player_record::hit_holdoff, 2);
    set(p, player_record::auto_countdown, 1);
    update();
    EXPECT_EQ(field(p, player_record::input_ready), 0);
    EXPECT_EQ(field(p, player_record::hit_holdoff), 2);
    EXPECT_EQ(field(p, player_record::auto_countdown), 1);
    EXPECT_EQ(calls().back(), text("func_80037E28", {o}));
}

// Each update takes one off the hold-off (2 to 1) and off the auto countdown (5 to 4); character 6
// gets no lighting call.
TEST_F(FighterUpdateTest, CountersAndLighting) {
    set(p, player_record::hit_holdoff, 2);
    set(p, player_record::auto_countdown, 5);
    set(p, player_record::character, 6);
    update();
    EXPECT_EQ(field(p, player_record::hit_holdoff), 1);
    EXPECT_EQ(field(p, player_record::auto_countdown), 4);
    EXPECT_TRUE(callee_fakes().calls_of("func_80037E28").empty()) << "character 6 is not lit";
}

// The trail window runs from trail_first up to but not including trail_end (frames 2 to 7 here),
// and it opens only for a state that does damage.
TEST_F(FighterUpdateTest, TrailWindow) {
    struct Row {
        int16_t frame;
        int16_t damage;
        bool has_trail_1;
        std::vector<uint32_t> on; // trails 0..3 (trail 1 absent when not defined)
    };
    const Row rows[] = {
        {1, 5, true, {0, 0, 0, 0}},  // before the window
        {2, 5, true, {1, 0, 1, 0}},  // first frame
        {7, 5, true, {1, 0, 1, 0}},  // last frame
        {8, 5, true, {0, 0, 0, 0}},  // the end is exclusive
        {4, 0, true, {0, 0, 0, 0}},  // a harmless state has no window
        {4, 5, false, {1, 1, 0}},    // no trail 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.frame);
        SetUp();
        set_frame(0, row.frame);
        // Damage 0 closes the window even when the frame lies inside it.
        memory.set_u16(state_of(0, 0) + combat_state_record::damage.offset, static_cast<uint16_t>(row.damage));
        set(p, player_record::has_trail_1, row.has_trail_1 ? 1 : 0);
        update();
        std::vector<uint32_t> on;
        // The second argument of each trail render is its on/off value, taken in trail order.
        for (const FakeCall& c : callee_fakes().calls_of("hitbox_render_update")) on.push_back(c.args[1]);
        EXPECT_EQ(on, row.on);
    }
}

// Each trail answers to its own flag: 0x40 for trail 0, 0x2000 for trail 1, 0x800 for trail 2, and
// either 0x1000 or 0x20 for trail 3.
TEST_F(FighterUpdateTest, TrailFlagsPickTheTrails) {
    const std::pair<uint32_t, std::vector<uint32_t>> rows[] = {
        {0x40, {1, 0, 0, 0}}, {0x2000, {0, 1, 0, 0}}, {0x800, {0, 0, 1, 0}},
        {0x1000, {0, 0, 0, 1}}, {0x20, {0, 0, 0, 1}},
    };
    for (const auto& [flags, expected] : rows) {
        SCOPED_TRACE(flags);
        SetUp();
        memory.set_u32(state_of(0, 0) + combat_state_record::flags.offset, flags);
        update();
        std::vector<uint32_t> on;
        for (const FakeCall& c : callee_fakes().calls_of("hitbox_render_update")) on.push_back(c.args[1]);
        EXPECT_EQ(on, expected);
    }
}

// The back-turned flag (state flag 0x8), set twice per update: the second
// value counts, after the model update may have turned the fighter.
TEST_F(FighterUpdateTest, BackTurnedFlag) {
    // Player 1's flag is set when d is under 1024 and player 2's when d is over 1024, so at
    // exactly a quarter turn neither fighter is back-turned; 0x800000 in the object's flags turns
    // the test off. Example: yaw 0xC00 - 0x401 gives heading 0x401, and d = 0x800 - 0x401 = 1023,
    // so player 1 is flagged.
    struct Row {
        uint32_t player;
        int32_t axis;
        int16_t yaw;
        uint32_t object_flags;
        uint32_t expected;
    };
    // heading = (0xC00 - yaw) & 0xFFF; d = |axis - heading| brought into 0..2048
    const Row rows[] = {
        {0, 0x800, 0xC00 - 0x800, 0, 1},        // heading on the axis: d = 0
        {0, 0x800, 0xC00 - 0x400, 0, 0},        // exactly a quarter turn
        {0, 0x800, 0xC00 - 0x401, 0, 1},        // d = 1023
        {0, 0x800, 0xC00 - 0x000, 0, 0},        // facing the opponent (axis - 2048)
        {1, 0x800, 0xC00 - 0x400, 0, 0},        // exactly a quarter turn for player 2 as well
        {1, 0x800, 0xC00 - 0x3FF, 0, 1},        // d = 1025
        {1, 0x800, 0xC00 - 0x800, 0, 0},        // player 2 facing along the axis
        {1, 0x800, 0xC00 - 0x000, 0, 1},        // player 2 with its back turned
        {0, 0x800, 0xC00 - 0x800, 0x800000, 0}, // test switched off
        {0, 0x10800, 0xC00 - 0x800, 0, 1},      // only the axis's low halfword counts
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "player " << row.player << " yaw " << row.yaw);
        SetUp();
        memory.set_u32(models::pair_angle.address, static_cast<uint32_t>(row.axis));
        const uint32_t object = fighter[row.player].object;
        set(object, game_object::angles[1], row.yaw);
        set(object, game_object::flags, row.object_flags);
        // player_check_func_2 on its own returns the value the update should store.
        EXPECT_EQ(call(player_check_func_2, {object}), row.expected);
        set(fighter[row.player].p, player_record::state_flags, 0xFF ^ (row.expected << 3));
        call(player_update, {object});
        // Bit 3 must now equal the expected value, and the other seven low bits must still be set.
        EXPECT_EQ(field(fighter[row.player].p, player_record::state_flags) & 0xFF, 0xF7u | (row.expected << 3));
    }
}

// Yaw 0xC00 gives heading 0 and d = 2048, so the first check clears the flag. The fake model
// update then turns the yaw to 0x400, which gives heading 0x800 on the axis and d = 0, so the flag
// must come out set.
TEST_F(FighterUpdateTest, BackTurnedFlagFollowsTheModelUpdate) {
    memory.set_u32(models::pair_angle.address, 0x800);
    set(o, game_object::angles[1], static_cast<int16_t>(0xC00)); // facing the opponent
    // Runs inside the update, between the two back-turned checks.
    callee_fakes().on("model_update", [this](uint8_t*, morvex_context*) {
        EXPECT_EQ(field(p, player_record::state_flags) & 0x8, 0u);
        set(o, game_object::angles[1], static_cast<int16_t>(0x400)); // turned around by root motion
    });
    update();
    EXPECT_EQ(field(p, player_record::state_flags) & 0x8, 0x8u);
}

} // namespace
} // namespace quellmar::test
