// The computer opponent's decisions: strategy look-ups with the level's
// variant, the order in which strategies are tried, the eligibility of
// tactics (distance window, level, repetition, state) and the seeded choice
// among them, and the fallback moves when none is eligible.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ai_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// The fighter index of the opponent, whose stance and flags the reaction strategies answer.
constexpr uint32_t p = 0; // the computer fighter
constexpr uint32_t q = 1;

class AiDecision : public AiFixture {
protected:
    // Passes the computer fighter's record and the no-reaction switch as 1 or 0; the result is 1
    // when something was decided and 0 when nothing was.
    uint32_t decide(bool noreact = false) { return call(ai_decide, {fighter[p].p, noreact ? 1u : 0u}); }
    // Reads the tactic the last decision stored; 0 means no tactic was chosen, as after a fallback
    // move.
    uint32_t chosen() { return field(ai(p), ai_state::tactic); }
    // A fresh fighter whose reaction strategy has no tactic: it falls back.
    void without_tactics(int32_t distance) {
        // SetUp runs again so that each loop case starts from fresh memory and call logs rather
        // than from the previous case's state.
        SetUp();
        AiData data;
        // The one strategy has the 0x1 bit and an empty tactic list, so a scan can never collect a
        // candidate.
        data.strategies = {{0x1, 0, 0, {}}};
        install_ai(p, data);
        set_reaction(q, 0);
        set_distance(distance);
    }
    // Scratch word where the look-ups write the strategy they find; one case pre-fills it with
    // 0xDEAD to show a failed look-up leaves it alone.
    uint32_t out = 0x80370000;
};

TEST_F(AiDecision, StrategyLookUpsTakeTheLevelsVariantExceptThePeek) {
    AiData data;
    // Entry 0 lacks the 0x1 bit and holds 2 in its third field, so the reaction look-up lands on
    // entry 2, while the peek still returns entry 0; entry 1 has 0x1 and is returned as it is.
    data.strategies = {{0x0, 0, 2, {}}, {0x1, 0, 0, {}}, {0x1, 0, 0, {}}, {0x2, 0, 0, {}}};
    install_ai(p, data);
    set_reaction(q, 0);
    EXPECT_EQ(call(ai_get_reaction_strategy, {fighter[p].p, out, 0}), 1u);
    EXPECT_EQ(word(out), strategy(p, 2)) << "entry 0 + level offset 2";
    EXPECT_EQ(call(ai_peek_reaction_to_opponent, {fighter[p].p, out}), 1u);
    EXPECT_EQ(word(out), strategy(p, 0));
    set_own(p, 1);
    EXPECT_EQ(call(ai_get_self_strategy, {fighter[p].p, out}), 1u);
    EXPECT_EQ(word(out), strategy(p, 1)) << "a final strategy is not redirected";

    // The byte of the computer fighter's character decides; 255 is none.
    memory.set_u32(out, 0xDEAD);
    set_reaction(q, 255);
    // Another character's byte is set to 1 so that only the computer fighter's own byte, now 255,
    // can explain the failure.
    set_reaction(q, 1, computer_character + 1);
    EXPECT_EQ(call(ai_get_reaction_strategy, {fighter[p].p, out, 0}), 0u);
    EXPECT_EQ(call(ai_peek_reaction_to_opponent, {fighter[p].p, out}), 0u);
    set_own(p, 255);
    EXPECT_EQ(call(ai_get_self_strategy, {fighter[p].p, out}), 0u);
    EXPECT_EQ(word(out), 0xDEADu) << "nothing written when none is found";
}

TEST_F(AiDecision, TheDefaultStanceLookUpFollowsTheOpponentsMoveTable) {
    CharacterData opponent;
    opponent.rows = {TransitionRow{}, TransitionRow{}, TransitionRow{}};
    // Each character needs entry 68 (standing) and entry 320 (crouched) of the move table, so the
    // table is sized 321.
    opponent.transitions = {0, 0, 1, 0, 2, 0, -1, -1};
    opponent.move_table.assign(321, 0);
    opponent.move_table[68] = 2;  // standing: row 1
    opponent.move_table[320] = 4; // crouched: row 2
    const CharacterFile file = install(q, opponent);
    // The rows start 4 bytes into block 1 of the opponent's file, each 28 bytes long, with the
    // reaction strategy for a character at byte 0x0E plus that character.
    const uint32_t rows_q = file.address + file.block_offsets[1] + 4;
    memory.set_u8(rows_q + 28 * 1 + 0x0E + computer_character, 1);
    memory.set_u8(rows_q + 28 * 2 + 0x0E + computer_character, 2);
    AiData data;
    data.strategies = {{}, {}, {}};
    install_ai(p, data);
    // With flag 0x4 the standing entry is followed to row 1 and its byte 1; with 0x1 the crouched
    // entry leads to row 2 and strategy 2.
    set_my_flags(q, 0x4);
    EXPECT_EQ(call(ai_get_reaction_strategy, {fighter[p].p, out, 1}), 1u);
    EXPECT_EQ(word(out), strategy(p, 1));
    set_my_flags(q, 0x1);
    EXPECT_EQ(call(ai_get_reaction_strategy, {fighter[p].p, out, 1}), 1u);
    EXPECT_EQ(word(out), strategy(p, 2));
}

// One tactic per rule: which of them a scan collects.
AiData eligibility_data() {
    AiData data;
    // The single step fits any state and plays move 77, so every chosen tactic must lead to
    // exactly that move.
    data.steps = {{0xFFFF, 0, 0x1000, {77}}};
    const std::vector<int16_t> one_step{0};
    // Fields are the step list, a level mask, the distance window and the tactic flags; tactic 1's
    // mask 0xFFFB lacks bit 2, which excludes level 2.
    data.tactics = {
        {one_step, 0xFFFF, 500, 700, 0x1000},    // 0: window [500, 700]
        {one_step, 0xFFFB, 0, 10000, 0x1000},    // 1: not at level 2
        {one_step, 0xFFFF, 0, 10000, 0x1800},    // 2: not repeated, and the previous tactic
        {one_step, 0xFFFF, 0, 10000, 0x1800},    // 3: not repeated, but neither previous nor older
        {one_step, 0xFFFF, 0, 10000, 0x0200},    // 4: shares a guard bit
        {one_step, 0xFFFF, 0, 10000, 0x0009},    // 5: turned like the fighter, shares a stance
        {one_step, 0xFFFF, 0, 10000, 0x0001},    // 6: not turned while the fighter is
        {one_step, 0xFFFF, 0, 10000, 0x000C},    // 7: turned, but no shared stance
        {one_step, 0xFFFF, 0, 10000, 0x1800},    // 8: not repeated, and the older tactic
    };
    data.strategies = {{0x1, 0, 0, {0, 1, 2, 0x0103, 4, 5, 6, 7, 8}}}; // the high byte of an entry is not read
    return data;
}

TEST_F(AiDecision, ATacticIsEligibleByWindowLevelRepetitionAndStateAndChosenAtRandom) {
    struct Case {
        int32_t distance;
        std::vector<uint32_t> candidates;
    };
    // Tactics 3, 4 and 5 pass at every distance, while tactic 0's stored window 500 to 700 admits
    // distances from 300 through 900. Tactics 1, 2, 6, 7 and 8 never pass under the setup below.
    const Case cases[] = {
        {299, {3, 4, 5}}, {300, {0, 3, 4, 5}}, {900, {0, 3, 4, 5}}, {901, {3, 4, 5}},
    };
    for (const Case& c : cases) {
        SetUp();
        install_ai(p, eligibility_data());
        set_reaction(q, 0);
        set_level(p, 2);
        // Own flags 0x201 supply the guard bit 0x200 and the stance bit 0x1; state flag 0x8 marks
        // the fighter as turned.
        set_my_flags(p, 0x201);
        set_state_flags(p, 0x8);
        set_distance(c.distance);
        std::set<uint32_t> picked;
        for (uint32_t seed = 1; seed <= 40; seed++) {
            set(ai(p), ai_state::previous_tactic, tactic(p, 2));
            set(ai(p), ai_state::older_tactic, tactic(p, 8));
            set_seed(seed * 7919);
            // The expected choice is the seeded random number modulo the candidate count, taken as
            // an index into the candidates in list order.
            const uint32_t expected = c.candidates[random_after(seed * 7919) % c.candidates.size()];
            // The call log is cleared so that moves() shows only this decision's move.
            callee_fakes().clear_calls();
            ASSERT_EQ(decide(), 1u) << c.distance;
            EXPECT_EQ(chosen(), tactic(p, expected)) << "distance " << c.distance << ", seed " << seed;
            picked.insert(expected);
            EXPECT_EQ(moves(), std::vector<std::string>{move(p, 77)});
        }
        // Over 40 seeds every candidate is drawn at least once, which proves none is left out of
        // the scan.
        EXPECT_EQ(picked, std::set<uint32_t>(c.candidates.begin(), c.candidates.end())) << c.distance;
    }
}

TEST_F(AiDecision, AChosenTacticStartsItsFirstFittingStepAndMove) {
    AiData data;
    // Step 0 requires flag 0x4 and step 1 has 0x1 among its flags, so a fighter with own flags 0x1
    // skips to step 1, a timer step with parameter 25 and moves 12 and 13.
    data.steps = {{0xFFFF, 0, 0x0004, {11}}, {Watch::timer, 25, 0x9001, {12, 13}}};
    data.tactics = {{{0, 1}, 0xFFFF, 0, 10000, 0x1000}};
    data.strategies = {{0x1, 0, 0, {0}}};
    install_ai(p, data);
    set_reaction(q, 0);
    set_my_flags(p, 0x1);
    set(fighter[q].object, kernel::game_object::health, 77);
    ASSERT_EQ(decide(), 1u);
    const uint32_t a = ai(p);
    EXPECT_EQ(field(a, ai_state::tactic), tactic(p, 0));
    EXPECT_EQ(field(a, ai_state::tactic_flags), 0x1000u);
    EXPECT_EQ(field(a, ai_state::strategy), strategy(p, 0));
    // The step list holds 2-byte entries, so the cursor past step 0 is the list start plus 2.
    EXPECT_EQ(field(a, ai_state::step_cursor), tactic_list(p, 0) + 2) << "step 0 does not fit a low stance";
    EXPECT_EQ(field(a, ai_state::step_function), address_of::ai_step_timer);
    EXPECT_EQ(field(a, ai_state::step_param), 25);
    EXPECT_EQ(field(a, ai_state::step_flags), 0x9001u);
    EXPECT_EQ(field(a, ai_state::move_cursor), step_record(p, 1) + 8);
    // The opponent's health at the start of the tactic is saved, here 77.
    EXPECT_EQ(field(a, ai_state::opponent_health_seen), 77);
    // 0x8000 marks the tactic as running and 0x10000 marks step 1 as the last one in the list.
    EXPECT_EQ(flags2(p), 0x18000u) << "running, and the last step";
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 12)});

    // With moves refused, starting the first move fails, the decision returns 0 and the stored
    // tactic is cleared.
    refuse_moves = true;
    callee_fakes().clear_calls();
    EXPECT_EQ(decide(), 0u) << "the first move was refused";
    EXPECT_EQ(field(a, ai_state::tactic), 0u);
}

TEST_F(AiDecision, StrategiesAreTriedInOrderAfterABlockOwnThenReaction) {
    CharacterData opponent;
    // Sixty-nine zeroed entries make entry 68 zero, so the default stance resolves to transition 0
    // and row 0.
    opponent.move_table.assign(69, 0); // the default stance: transition 0, row 0
    const CharacterFile file = install(q, opponent);
    const uint32_t q_row_0 = file.address + file.block_offsets[1] + 4;
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {1}}};
    data.tactics = {{{0}}, {{0}}, {{0}}};
    data.strategies = {{0x1, 0, 0, {0}}, {0x1, 0, 0, {1}}, {0x1, 0, 0, {2}}};
    install_ai(p, data);
    // Row 0's byte sends the default stance to strategy 0, separate from the row-2 reaction set
    // below.
    memory.set_u8(q_row_0 + 0x0E + computer_character, 0); // reaction to the default stance
    set_own(p, 1);
    set_reaction(q, 2); // reaction to q's current row
    set_my_flags(p, 0x1);

    struct Case {
        int16_t combat_state;
        uint32_t state_flags;
        bool own;
        uint32_t strategy;
    };
    const Case cases[] = {
        {216, 0, true, 0}, {42, 0, true, 0}, {42, 0x2000, true, 1}, {41, 0, true, 1}, {41, 0, false, 2},
    };
    for (const Case& c : cases) {
        set(fighter[p].p, player_record::combat_state, c.combat_state);
        set_state_flags(p, c.state_flags);
        set_own(p, c.own ? 1 : 255);
        ASSERT_EQ(decide(), 1u);
        EXPECT_EQ(field(ai(p), ai_state::strategy), strategy(p, c.strategy)) << c.combat_state;
    }

    // Nothing at all: the tactic ends and nothing is decided.
    set_own(p, 255);
    set_reaction(q, 255);
    set(ai(p), ai_state::tactic, 0x1234);
    // With no strategy found, the current tactic moves into the previous-tactic field and all the
    // running markers in flags2 are cleared.
    set_flags2(p, 0x38000);
    EXPECT_EQ(decide(), 0u);
    EXPECT_EQ(field(ai(p), ai_state::previous_tactic), 0x1234u);
    EXPECT_EQ(flags2(p), 0u);
}

TEST_F(AiDecision, APassiveOwnStrategyLeavesAGuardingHumanAlone) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {1}}};
    data.tactics = {{{0}}};
    // Strategy flag 0x3 makes the own strategy wait while the opponent holds guard flag 0x400.
    data.strategies = {{0x3, 0, 0, {0}}};
    install_ai(p, data);
    set_own(p, 0);
    set_my_flags(q, 0x400);
    EXPECT_EQ(decide(), 0u);
    EXPECT_TRUE(moves().empty());
    // Each following case lifts one condition of that wait: state flag 0x10000, a computer
    // opponent, or guard flags no longer set.
    set_state_flags(q, 0x10000);
    EXPECT_EQ(decide(), 1u) << "an opponent whose state flags have 0x10000 is answered";
    set_state_flags(q, 0);
    set_computer(q, true);
    EXPECT_EQ(decide(), 1u) << "a computer opponent is answered";
    set_computer(q, false);
    set_my_flags(q, 0x1);
    EXPECT_EQ(decide(), 1u) << "so is one out of its guard";
}

TEST_F(AiDecision, WithNoReactionSetNoReactionIsUsedAndNoFallbackPlayed) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {1}}};
    // The tactic's window ends at 10, and the distance in this setup is 1000, so the own strategy
    // never yields a candidate.
    data.tactics = {{{0}, 0xFFFF, 0, 10, 0x1000}}; // never within reach at 1000
    data.strategies = {{0x1, 0, 0, {0}}, {0x1, 0, 0, {0}}};
    install_ai(p, data);
    set_reaction(q, 1);
    EXPECT_EQ(decide(true), 0u);
    set_own(p, 0);
    EXPECT_EQ(decide(true), 0u);
    EXPECT_TRUE(moves().empty());
    // No label is copied either, so no fallback move was started in any form.
    EXPECT_TRUE(callee_fakes().texts("str_copy").empty());
}

TEST_F(AiDecision, AnOwnStrategyWithoutCandidatesFallsBackToTheReactionThenToAFallbackMove) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {5}}};
    // Tactic 0 is out of reach and tactic 1 has no limits; strategies 0 and 2 list only tactic 0,
    // so only strategy 1 can yield a candidate.
    data.tactics = {{{0}, 0xFFFF, 0, 10, 0x1000}, {{0}}};
    data.strategies = {{0x1, 0, 0, {0}}, {0x1, 0, 0, {1}}, {0x1, 0, 0, {0}}};
    install_ai(p, data);
    set_own(p, 0);
    set_level(p, 5);

    // No reaction strategy: nothing.
    EXPECT_EQ(decide(), 0u);
    EXPECT_TRUE(moves().empty());

    // A reaction strategy with a candidate: its tactic.
    set_reaction(q, 1);
    EXPECT_EQ(decide(), 1u);
    EXPECT_EQ(chosen(), tactic(p, 1));
    EXPECT_EQ(field(ai(p), ai_state::strategy), strategy(p, 1));

    // A reaction strategy without one: the fallback move.
    set_reaction(q, 2);
    callee_fakes().clear_calls();
    EXPECT_EQ(decide(), 1u);
    EXPECT_EQ(chosen(), 0u);
    // At level 5 and this setup's distance, the fallback is move 33, the same move as the fast far
    // case in the table below.
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 33)});
}

struct FallbackCase {
    int32_t distance;
    uint16_t level;
    uint32_t flags2_before;
    uint16_t move;
    bool waits;
    uint32_t label;
    uint32_t flags2_after;
};

TEST_F(AiDecision, FallbackMovesByDistanceLevelAndMarkers) {
    // Past 800 the far moves are used, below 800 the near ones; at 801, level 3 waits with move 45
    // and level 4 plays move 33. Earlier markers 0x40000, 0x100000 and 0x180000 are cleared, and
    // far sets 0x48000 while near sets 0x88000.
    const FallbackCase cases[] = {
        {801, 3, 0, 45, true, label_far_slow.address, 0x48000},
        {801, 4, 0, 33, false, label_far.address, 0x48000},
        {5000, 7, 0x180000, 33, false, label_far.address, 0x48000},
        {799, 0, 0, 300, true, label_near_slow.address, 0x88000},
        {799, 7, 0x100000, 32, false, label_near.address, 0x88000},
        {799, 7, 0x40000, 32, false, label_near.address, 0x88000},
    };
    for (const FallbackCase& c : cases) {
        without_tactics(c.distance);
        set_level(p, c.level);
        set_flags2(p, c.flags2_before);
        set(ai(p), ai_state::move_cursor, 0x1234);
        set(ai(p), ai_state::tactic, 0x1234);
        ASSERT_EQ(decide(), 1u);
        EXPECT_EQ(moves(), std::vector<std::string>{move(p, c.move)}) << c.distance << "/" << c.level;
        EXPECT_EQ(field(ai(p), ai_state::step_function), c.waits ? address_of::ai_step_move_wait : 0u);
        char copy[64];
        // The expected text matches the fake's log format, the destination followed by the label
        // address in hexadecimal.
        std::snprintf(copy, sizeof copy, "str_copy(800B04B8,%X)", c.label);
        EXPECT_EQ(callee_fakes().texts("str_copy"), std::vector<std::string>{copy}) << "into player 2's record";
        EXPECT_EQ(flags2(p), c.flags2_after);
        // A fallback move leaves no tactic behind, and both cursors are zeroed.
        EXPECT_EQ(field(ai(p), ai_state::move_cursor), 0u);
        EXPECT_EQ(field(ai(p), ai_state::tactic), 0u);
    }
}

TEST_F(AiDecision, AtExactly800OrWithAMarkerTheFallbackIsTheIdleMove) {
    struct Case {
        int32_t distance;
        uint32_t flags2_before;
        uint32_t frame_counter;
    };
    // The idle move comes at exactly 800, with flags2 marker 0x40000 at 800 or 801, and at 799
    // with bit 0x800 or 0x1.
    const Case cases[] = {{800, 0, 1}, {800, 0x40000, 0}, {801, 0x40000, 1}, {799, 0x0800, 1}, {799, 0x0001, 0}};
    for (const Case& c : cases) {
        for (uint32_t seed : {11u, 12u, 13u, 14u}) {
            without_tactics(c.distance);
            set_flags2(p, c.flags2_before);
            memory.set_u32(kernel::frame_counter.address, c.frame_counter);
            set(ai(p), ai_state::step_function, 0x1234);
            set_seed(seed);
            // The turning idle move 293 needs both an odd random number and an odd frame counter;
            // otherwise move 292 is played.
            const bool turn = (random_after(seed) & 1) != 0 && (c.frame_counter & 1) != 0;
            ASSERT_EQ(decide(), 1u);
            EXPECT_EQ(moves(), std::vector<std::string>{move(p, turn ? 293 : 292)}) << c.distance << " seed " << seed;
            char copy[64];
            std::snprintf(copy, sizeof copy, "str_copy(800B04B8,%X)", turn ? label_idle_turn.address : label_idle.address);
            EXPECT_EQ(callee_fakes().texts("str_copy"), std::vector<std::string>{copy});
            // The idle move clears 0xC0000 and sets 0x108000, keeping other bits such as 0x800 or
            // 0x1.
            EXPECT_EQ(flags2(p), (c.flags2_before & ~0xC0000u) | 0x108000u);
            EXPECT_EQ(field(ai(p), ai_state::step_function), 0u);
        }
    }

    // A refused idle move decides nothing.
    without_tactics(800);
    refuse_moves = true;
    // With moves refused, the idle move fails, so no label is copied and flags2 stays unchanged.
    EXPECT_EQ(decide(), 0u);
    EXPECT_TRUE(callee_fakes().texts("str_copy").empty());
    EXPECT_EQ(flags2(p), 0u);
}

TEST_F(AiDecision, MoreEligibleTacticsThanTheBufferHoldsAreCutAt102) {
    AiData data;
    data.steps = {{0xFFFF, 0, 0x1000, {1}}};
    data.tactics = {{{0}}, {{0}}};
    AiStrategy many{0x1, 0, 0, {}};
    // The candidate buffer holds 102 entries, so any choice made within it can only return tactic
    // 0.
    many.tactics.assign(102, 0); // the buffer's worth of tactic 0,
    many.tactics.resize(130, 1); // then 28 entries of tactic 1
    data.strategies = {many};
    install_ai(p, data);
    set_reaction(q, 0);
    uint32_t beyond = 0;
    for (uint32_t seed = 1; seed <= 60; seed++) {
        set_seed(seed);
        // Counts the seeds whose number modulo 130 would have picked one of the later tactic-1
        // entries, so the test shows that the cut changes the outcome.
        beyond += random_after(seed) % 130 >= 102 ? 1 : 0;
        ASSERT_EQ(decide(), 1u);
        EXPECT_EQ(chosen(), tactic(p, 0)) << "seed " << seed << ": the choice is among the first 102";
    }
    EXPECT_GT(beyond, 0u) << "some seeds would have reached past the buffer";
}

} // namespace
} // namespace quellmar::test
