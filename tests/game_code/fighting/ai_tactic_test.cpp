// Carrying out tactics: the end of a tactic and forced moves, the fit of a
// step to the fighter's state, moves one per animation, advancing through
// steps (and the loop back), and the per-frame update: watch-function
// results, the idle timeout, turning round and the decision cadence.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// The computer fighter under test.
constexpr uint32_t p = 0;
// Its opponent, whose row holds the reaction strategy the computer consults.
constexpr uint32_t q = 1;

class AiTactic : public AiFixture {
protected:
    // Starts tactic `index` as ai_decide leaves it: cursor on its step list.
    void begin(uint32_t index) {
        set(ai(p), ai_state::tactic, tactic(p, index));
        set(ai(p), ai_state::step_cursor, tactic_list(p, index));
    }
    // Passes the player record and the AI state, which ai() places at record offset 0xA8. The
    // result is 1 when a step fitted and 0 when the tactic ended.
    uint32_t setup() { return call(ai_setup_action, {fighter[p].p, ai(p)}); }
    uint32_t step_move() { return call(ai_step_move, {fighter[p].p}); }
    uint32_t advance() { return call(ai_advance_step, {fighter[p].p}); }
    void update() { call(ai_update, {fighter[p].p}); }
};

TEST_F(AiTactic, EndingATacticMovesTheHistoryOnAndClearsItsBits) {
    const uint32_t a = ai(p);
    set(a, ai_state::tactic, 0x111);
    set(a, ai_state::previous_tactic, 0x222);
    set(a, ai_state::older_tactic, 0x333);
    set(a, ai_state::step_cursor, 0x444);
    set(a, ai_state::move_cursor, 0x555);
    set(a, ai_state::step_function, 0x666);
    set(fighter[p].p, player_record::auto_countdown, 12);
    // Each pass ends the tactic once, so the history shifts twice and 0x111 goes from previous to
    // older. Flags 0x17C000 lose 0x3C000 and become 0x140000, except that state flag 0x2000 keeps
    // 0x4000 set, giving 0x144000.
    for (const uint32_t state_flags : {0u, 0x2000u}) {
        set_flags2(p, 0x17C000);
        set_state_flags(p, state_flags);
        call(ai_end_tactic, {fighter[p].p});
        EXPECT_EQ(flags2(p), state_flags != 0 ? 0x144000u : 0x140000u);
    }
    EXPECT_EQ(field(a, ai_state::tactic), 0u);
    EXPECT_EQ(field(a, ai_state::previous_tactic), 0u) << "ended twice";
    EXPECT_EQ(field(a, ai_state::older_tactic), 0x111u);
    EXPECT_EQ(field(a, ai_state::step_cursor), 0u);
    EXPECT_EQ(field(a, ai_state::move_cursor), 0u);
    EXPECT_EQ(field(a, ai_state::step_function), 0u);
    EXPECT_EQ(field(fighter[p].p, player_record::auto_countdown), 0);

    set(a, ai_state::tactic, 0x777);
    set_flags2(p, 0x20000);
    // A forced move stores the running tactic as previous and replaces flag 0x20000 with 0x8000
    // and 0x4000. It shows in the recorded calls as a player_apply_move of 98.
    call(ai_force_move, {fighter[p].p, 98});
    EXPECT_EQ(field(a, ai_state::previous_tactic), 0x777u);
    EXPECT_EQ(flags2(p), 0x8000u | 0x4000u);
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 98)});
}

struct Fit {
    uint16_t step_flags;
    uint32_t my_flags;
    uint32_t state_flags;
    bool fits;
};

TEST_F(AiTactic, AStepFitsByItsFlagsTheStateAndTheFacing) {
    const Fit cases[] = {
        {0x1000, 0, 0, true},           // always
        {0x0600, 0x0600, 0, true},      // guard of the same kind
        {0x0400, 0x0600, 0, false},     // guard of the other kind
        {0x0408, 0x0400, 0, false},     // a turned guard needs the back turned
        {0x0408, 0x0400, 0x8, true},
        {0x0005, 0x0001, 0, true},      // a shared stance, facing alike
        {0x0005, 0x0001, 0x8, false},   // facing differs
        {0x000D, 0x0004, 0x8, true},
        {0x4005, 0x4001, 0, false},     // both special
        {0x4005, 0x0001, 0, true},
        {0x0002, 0x0002, 0, false},     // 0x2 is no stance here
    };
    // Each case rebuilds the data with one step of the given flags and a one-move list. A fit
    // keeps the tactic and sets flag 0x8000; a miss ends the tactic and leaves the flags at 0.
    for (const Fit& c : cases) {
        SetUp();
        AiData data;
        data.steps = {{0xFFFF, 7, c.step_flags, {1}}};
        data.tactics = {{{0}}};
        install_ai(p, data);
        set_my_flags(p, c.my_flags);
        set_state_flags(p, c.state_flags);
        begin(0);
        EXPECT_EQ(setup(), c.fits ? 1u : 0u) << std::hex << c.step_flags << "/" << c.my_flags << "/" << c.state_flags;
        EXPECT_EQ(field(ai(p), ai_state::tactic), c.fits ? tactic(p, 0) : 0u);
        EXPECT_EQ(flags2(p), c.fits ? 0x8000u : 0u);
    }
}

TEST_F(AiTactic, AStepListWhoseStepsAllFailEndsTheTacticWithoutAMove) {
    AiData data;
    // With stance 0x1, neither stance 0x4 nor guard 0x400 fits, so all three entries of the list
    // are tried without a match.
    data.steps = {{0xFFFF, 0, 0x0004, {1}}, {0xFFFF, 0, 0x0400, {2}}};
    data.tactics = {{{0, 1, 0}}};
    install_ai(p, data);
    set_my_flags(p, 0x1);
    begin(0);
    EXPECT_EQ(setup(), 0u);
    EXPECT_EQ(field(ai(p), ai_state::previous_tactic), tactic(p, 0));
    EXPECT_TRUE(moves().empty());

    // A cursor already on the list's end: the tactic ends too.
    begin(0);
    set(ai(p), ai_state::step_cursor, tactic_list(p, 0) + 6);
    EXPECT_EQ(setup(), 0u);
    EXPECT_EQ(field(ai(p), ai_state::tactic), 0u);
}

TEST_F(AiTactic, MovesArePlayedOneAtATimeAndARefusalEndsTheTactic) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {}}, {0xFFFF, 0, 0x1000, {21, 22}}};
    data.tactics = {{{0}}, {{1}}};
    install_ai(p, data);
    begin(0);
    ASSERT_EQ(setup(), 1u);
    // Step 0 has no moves, and a zeroed move cursor also plays nothing.
    EXPECT_EQ(step_move(), 0u) << "an empty move list";
    set(ai(p), ai_state::move_cursor, 0);
    EXPECT_EQ(step_move(), 0u);
    EXPECT_TRUE(moves().empty());

    begin(1);
    ASSERT_EQ(setup(), 1u);
    set_flags2(p, 0);
    set(fighter[q].object, game_object::health, 55);
    EXPECT_EQ(step_move(), 1u);
    // The cursor sits past the step's three header words and move 21, eight bytes in. The
    // opponent's health of 55 is noted when the move is made.
    EXPECT_EQ(field(ai(p), ai_state::move_cursor), step_record(p, 1) + 8);
    EXPECT_EQ(field(ai(p), ai_state::opponent_health_seen), 55);
    EXPECT_EQ(flags2(p), 0x8000u);
    refuse_moves = true;
    EXPECT_EQ(step_move(), 0u);
    EXPECT_EQ(field(ai(p), ai_state::tactic), 0u);
    EXPECT_EQ(field(ai(p), ai_state::previous_tactic), tactic(p, 1));
    // The refused move 22 is recorded as well, because the fake logs every call.
    EXPECT_EQ(moves(), (std::vector<std::string>{move(p, 21), move(p, 22)}));
}

TEST_F(AiTactic, AdvancingPlaysTheNextMoveThenTheNextStepUntilTheListOrTheLastStepEnds) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {31, 32}}, {0xFFFF, 0, 0x1000, {33}}, {0xFFFF, 0, 0x9000, {34}}};
    data.tactics = {{{0, 1}}, {{2, 0}}};
    install_ai(p, data);
    begin(0);
    setup();
    step_move();
    // The first advance plays move 32 of step 0. The second steps on to step 1 and plays 33, and
    // the third finds the list's -1.
    EXPECT_EQ(advance(), 1u);
    EXPECT_EQ(advance(), 1u);
    EXPECT_EQ(advance(), 0u) << "the list ends";
    EXPECT_EQ(field(ai(p), ai_state::tactic), 0u);
    EXPECT_EQ(moves(), (std::vector<std::string>{move(p, 31), move(p, 32), move(p, 33)}));

    callee_fakes().clear_calls();
    begin(1);
    setup();
    step_move();
    // Flag 0x8000 on step 2 marks a last step, so the entry after it in the list is never reached.
    EXPECT_EQ(advance(), 0u) << "step 2 is the last step";
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 34)});
}

TEST_F(AiTactic, AdvancingEndsTheTacticWhenHeldBackWornOutOrOutOfItsRow) {
    struct Case {
        uint32_t state_flags;
        int16_t turn_amount;
        uint16_t tactic_flags;
        int16_t row_state;
        bool ends;
    };
    // State flag 0x2000 ends the tactic. A turn amount of 257 ends it while 256 does not, tactic
    // flag 0x1000 lets 300 pass, and a row combat state of 5 instead of 0 ends it. A tactic that
    // continues plays exactly one move.
    const Case cases[] = {
        {0x2000, 0, 0x1000, 0, true},  {0, 257, 0, 0, true},     {0, 256, 0, 0, false},
        {0, 300, 0x1000, 0, false},    {0, 0, 0x1000, 5, true},
    };
    for (const Case& c : cases) {
        SetUp();
        AiData data;
        data.steps = {{0xFFFF, 0, 0x1000, {41, 42}}};
        data.tactics = {{{0}, 0xFFFF, 0, 10000, c.tactic_flags}};
        install_ai(p, data);
        begin(0);
        setup();
        set(ai(p), ai_state::tactic_flags, c.tactic_flags);
        set_state_flags(p, c.state_flags);
        set(fighter[p].p, player_record::turn_amount, c.turn_amount);
        set(row(p), transition_row::combat_state, c.row_state);
        EXPECT_EQ(advance(), c.ends ? 0u : 1u) << c.state_flags << "/" << c.turn_amount << "/" << c.row_state;
        EXPECT_EQ(moves().size(), c.ends ? 0u : 1u);
    }
}

TEST_F(AiTactic, ABlockLoopRepeatsTheStepBeforeIt) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {51}}, {0xFFFF, 0, 0x1000, {52}}, {Watch::block_loop, 0, 0x1000, {}}};
    data.tactics = {{{0, 1, 2}}};
    install_ai(p, data);
    begin(0);
    setup();
    step_move();
    EXPECT_EQ(advance(), 1u); // step 1, move 52
    EXPECT_EQ(advance(), 0u) << "the loop step has no move of its own";
    EXPECT_EQ(field(ai(p), ai_state::step_function), address_of::ai_step_block_loop);
    EXPECT_EQ(flags2(p) & 0x8000u, 0x8000u) << "but the tactic runs";
    update(); // the loop step's watch function
    // The watch puts the cursor back on the list's first entry, one before step 1, so the next
    // advance replays step 1's move 52.
    EXPECT_EQ(field(ai(p), ai_state::step_cursor), tactic_list(p, 0));
    EXPECT_EQ(advance(), 1u);
    EXPECT_EQ(moves(), (std::vector<std::string>{move(p, 51), move(p, 52), move(p, 52)}));
}

TEST_F(AiTactic, TheUpdateActsOnTheWatchFunctionsResult) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {61, 62}}};
    data.tactics = {{{0}}};
    install_ai(p, data);
    int32_t result = 1;
    uint32_t calls = 0;
    // A guest callback stands in for the watch function; it checks that it receives the player
    // record and returns the current result.
    const uint32_t watch = guest_callback([&](uint8_t*, morvex_context* c) {
        EXPECT_EQ(static_cast<uint32_t>(c->r4), fighter[p].p);
        calls++;
        // The value is sign-extended so that -1 arrives as a negative 64-bit register value.
        c->r2 = morvex::sign_extend_32(static_cast<uint32_t>(result));
    });
    auto start = [&] {
        begin(0);
        setup();
        step_move();
        set(ai(p), ai_state::step_function, watch);
    };
    start();
    update();
    EXPECT_EQ(field(ai(p), ai_state::step_function), watch) << "1 keeps the step";

    result = 0; // the step ends: the next move
    update();
    EXPECT_EQ(field(ai(p), ai_state::step_function), 0u);
    EXPECT_EQ(moves(), (std::vector<std::string>{move(p, 61), move(p, 62)}));
    EXPECT_EQ(flags2(p) & 0x8000u, 0x8000u);

    callee_fakes().clear_calls();
    start();
    result = -1; // the tactic ends
    update();
    EXPECT_EQ(field(ai(p), ai_state::tactic), 0u);
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 61)});
    // Two updates on the first start and one on the second give three watch calls.
    EXPECT_EQ(calls, 3u);

    // Health 0: nothing, not even the impact count.
    start();
    set(ai(p), ai_state::impact_count, 4);
    set(fighter[p].object, game_object::health, 0);
    // At health 0 the update returns before calling the watch and before touching the impact
    // count.
    update();
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(field(ai(p), ai_state::impact_count), 4);
    set(fighter[p].object, game_object::health, 1);
    set_my_flags(p, 0x4000);
    update();
    EXPECT_EQ(field(ai(p), ai_state::impact_count), 4) << "kept in a 0x4000 state";
    // With combat-state flag 0x4000 cleared, the count drops to 0.
    set_my_flags(p, 0);
    update();
    EXPECT_EQ(field(ai(p), ai_state::impact_count), 0);
}

TEST_F(AiTactic, ARunningTacticIdlesOutAfter512FramesAtItsAnimationsEnd) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {71}}};
    data.tactics = {{{0}}};
    install_ai(p, data);
    begin(0);
    setup();
    step_move();
    // The countdown is armed only one frame before the animation's last: last - 2 leaves 0, while
    // last - 1 sets 512.
    const int16_t last = field(state_of(p, 0), combat_state_record::last_frame);
    set_frame(p, static_cast<int16_t>(last - 2));
    update();
    EXPECT_EQ(field(fighter[p].p, player_record::auto_countdown), 0);
    set_frame(p, static_cast<int16_t>(last - 1));
    update();
    EXPECT_EQ(field(fighter[p].p, player_record::auto_countdown), 512);
    set(fighter[p].p, player_record::auto_countdown, 2);
    update();
    EXPECT_EQ(field(fighter[p].p, player_record::auto_countdown), 1);
    EXPECT_EQ(field(ai(p), ai_state::tactic), tactic(p, 0));

    // Out of time: the tactic ends, and a fighter choosing on held input
    // takes the computer's default transition.
    callee_fakes().on("ai_select_transition", [](uint8_t*, morvex_context* c) { c->r2 = 1; });
    set_state_flags(p, 0x1000);
    set(fighter[p].p, player_record::exit_list, 4);
    // With the countdown at 1, state flag 0x1000 and exit list 4, the tactic ends and the
    // selector's result of 1 sets flag 0x8000.
    update();
    EXPECT_EQ(field(ai(p), ai_state::tactic), 0u);
    EXPECT_EQ(callee_fakes().calls_of("ai_select_transition").size(), 1u);
    EXPECT_EQ(flags2(p), 0x8000u);

    // If either condition is missing (flag 0x1000, or an exit list other than -1), the selector is
    // not called and the flags end at 0, so its call count stays at 1.
    for (const auto& [state_flags, exit_list] : {std::pair{0x1000u, int16_t{-1}}, std::pair{0u, int16_t{4}}}) {
        begin(0);
        setup();
        set(fighter[p].p, player_record::auto_countdown, 1);
        set_state_flags(p, state_flags);
        set(fighter[p].p, player_record::exit_list, exit_list);
        update();
        EXPECT_EQ(flags2(p), 0u);
    }
    EXPECT_EQ(callee_fakes().calls_of("ai_select_transition").size(), 1u);
}

TEST_F(AiTactic, AnIdleFighterWithItsBackTurnedTurnsRoundFirst) {
    struct Case {
        uint32_t my_flags;
        uint32_t object_flags;
        uint16_t move; // 0: no turn
    };
    // Stance 0x1 turns with move 98 and stance 0x4 with move 95, and 0x1 wins when both are set.
    // Flag 0x80, object flag 0x800000 or stance 0x2 give no turn.
    const Case cases[] = {{0x1, 0, 98}, {0x4, 0, 95}, {0x5, 0, 98}, {0x81, 0, 0}, {0x1, 0x800000, 0}, {0x2, 0, 0}};
    for (const Case& c : cases) {
        SetUp();
        install_ai(p, AiData{});
        // The back-turned check answers 1 in this test.
        callee_fakes().on("player_check_func_2", [](uint8_t*, morvex_context* c2) { c2->r2 = 1; });
        set_my_flags(p, c.my_flags);
        set(fighter[p].object, game_object::flags, c.object_flags);
        set(fighter[p].p, player_record::decision_timer, 50);
        update();
        EXPECT_EQ(moves(), c.move == 0 ? std::vector<std::string>{} : std::vector<std::string>{move(p, c.move)});
        if (c.move != 0) {
            EXPECT_EQ(flags2(p), 0x8000u);
            EXPECT_EQ(field(fighter[p].p, player_record::decision_timer), 50) << "no decision after a turn";
        }
    }
}

TEST_F(AiTactic, AnIdleFighterWaitsWhileItsStateTaskWaitsOrItStandsInItsDefaultStance) {
    install_ai(p, AiData{});
    set_my_flags(p, 0x1);
    set(fighter[p].p, player_record::decision_timer, 50);
    set(fighter[p].state_task(), object_task::flags, 0x5);
    // Neither a state task with flags 0x5 nor state flag 0x400 lets the timer count. Only once
    // both are cleared does it drop from 50 to 49.
    update();
    set(fighter[p].state_task(), object_task::flags, 1);
    set_state_flags(p, 0x400);
    update();
    EXPECT_EQ(field(fighter[p].p, player_record::decision_timer), 50);
    set_state_flags(p, 0);
    update();
    EXPECT_EQ(field(fighter[p].p, player_record::decision_timer), 49);
    set(fighter[p].object, game_object::flags, 0x800000);
    update();
    set(fighter[p].object, game_object::flags, 0);
    set_state_flags(p, 0x2000);
    update();
    EXPECT_EQ(field(fighter[p].p, player_record::decision_timer), 49) << "no count while held back or turned off";
}

struct Cadence {
    int16_t timer_before;
    uint32_t my_flags;
    bool passive; // the reaction strategy to the opponent's row
    bool own_row;
    bool decides;
};

TEST_F(AiTactic, DecisionsComeWhenTheTimerRunsOutAReactionCallsOrTheRowHasItsOwnStrategy) {
    // A timer at 1 or 0 decides only in stance 0x1 or 0x4. At 9, a non-passive reaction strategy
    // (flags 0x1) decides at once unless the stance is 0x2, and a passive one (0x3) waits. An
    // own-row strategy decides even with no stance flags set.
    const Cadence cases[] = {
        {5, 0x1, true, false, false},  {1, 0x1, true, false, true},  {0, 0x4, true, false, true},
        {1, 0x2, true, false, false},  {9, 0x1, false, false, true}, {9, 0x1, true, false, false},
        {9, 0x2, false, false, false}, {9, 0x0, true, true, true},
    };
    for (const Cadence& c : cases) {
        SetUp();
        AiData data;
        data.steps = {{0xFFFF, 0, 0x1000, {81}}};
        data.tactics = {{{0}}};
        // Strategy 0 is the opponent's reaction, made passive by flag 0x2; strategy 1 is used only
        // as fighter 0's own.
        data.strategies = {{static_cast<uint16_t>(c.passive ? 0x3 : 0x1), 0, 0, {0}}, {0x1, 0, 0, {0}}};
        install_ai(p, data);
        set_reaction(q, 0);
        if (c.own_row) set_own(p, 1);
        set_level(p, 2);
        // Level 2 reads an interval of 30 and a jitter mask of 0x1F from its slots.
        memory.set_u16(decision_interval[2].address, 30);
        memory.set_u16(decision_jitter[2].address, 0x1F);
        set_my_flags(p, c.my_flags);
        set(fighter[p].p, player_record::decision_timer, c.timer_before);
        set_seed(4242);
        update();
        const int16_t timer = field(fighter[p].p, player_record::decision_timer);
        if (c.decides) {
            // For seed 4242, x is 16968 and 16970 * 16971 is 287997870. Shifted right by two that
            // gives 71999467, whose low five bits are 11, so the timer restarts at 41.
            EXPECT_EQ(timer, 30 + static_cast<int16_t>(random_after(4242) & 0x1F)) << c.timer_before;
            EXPECT_EQ(moves(), std::vector<std::string>{move(p, 81)});
        } else {
            // Without a decision the timer counts down by one, for example from 5 to 4.
            EXPECT_EQ(timer, c.timer_before - 1);
            EXPECT_TRUE(moves().empty());
        }
    }
}

TEST_F(AiTactic, AFailedDecisionDecidesAgainOnTheNextFrame) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {91}}};
    data.tactics = {{{0}}};
    data.strategies = {{0x1, 0, 0, {0}}};
    install_ai(p, data);
    set_reaction(q, 0);
    set_my_flags(p, 0x1);
    set(fighter[p].p, player_record::decision_timer, 1);
    set_state_flags(p, 0x200000); // the side that does not practise: no reactions
    update();
    // The timer reaches 0 but no tactic is chosen, so nothing plays. Once the flag is cleared, the
    // next update finds the timer already at 0, decides and plays 91.
    EXPECT_EQ(field(fighter[p].p, player_record::decision_timer), 0);
    EXPECT_TRUE(moves().empty());
    set_state_flags(p, 0);
    update();
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 91)});
}

} // namespace
} // namespace quellmar::test
