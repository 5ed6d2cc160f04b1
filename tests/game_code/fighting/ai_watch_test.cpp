// The watch functions: distance, animation and timer steps against the
// fighter's facing and the opponent's reactions; lying down, block tries and
// exits; the counters after impacts with the aggression chances and the
// opponent's openings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_fixture.h"
#include "game_sdk/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Index of the fighter whose AI data SetUp installs and whose watch steps are called.
constexpr uint32_t p = 0;
// Index of the opponent: the watch steps react to its reaction, set through see(), and to its
// state flags.
constexpr uint32_t q = 1;

// The enumerators' order is relied on: see() indexes a five-entry table by their value, so none
// gives reaction 255 and the other four give reactions 0 to 3 in this order.
enum class Seen { none, interrupting, passive, interrupting_low, passive_low };

// Fixture that gives fighter p a small AI script, with helpers that set the inputs a watch step
// reads and call the step with p's player record.
class AiWatch : public AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        AiData data;
        // Two steps; the second carries move 101, which the block-try test expects to be issued
        // once a try succeeds.
        data.steps = {{0xFFFF, 0, 0x1000, {}}, {0xFFFF, 0, 0x1000, {101}}};
        data.tactics = {{{0, 1}}};
        data.strategies = {{0x1}, {0x3}, {0x5}, {0x7}};
        install_ai(p, data);
        // The move_wait cases depend on this too: frame 18 can still succeed, frame 19 no longer
        // does.
        set_state(20);
    }
    // The playing state's last frame.
    void set_state(int16_t last) { set(state_of(p, 0), combat_state_record::last_frame, last); }
    void see(Seen seen) {
        const uint8_t strategy[] = {255, 0, 1, 2, 3};
        set_reaction(q, strategy[static_cast<int>(seen)]);
    }
    // Replaces all of p's state flags rather than toggling one bit, so anything set earlier is
    // cleared; 0x8 is the flag the rows treat as turned back.
    void turned(bool back) { set_state_flags(p, back ? 0x8 : 0); }
    int16_t param() { return field(ai(p), ai_state::step_param); }
    void set_param(int16_t value) { set(ai(p), ai_state::step_param, value); }
    // Calls the step with p's player record and reads the 32-bit result as signed, so an abort
    // compares as -1.
    int32_t watch(morvex_func_t* function) { return static_cast<int32_t>(call(function, {fighter[p].p})); }
};

// One row per call: the inputs the loop sets, then the return value and the step_param expected
// afterwards.
struct WatchCase {
    morvex_func_t* function;
    const char* name;
    int16_t frame;
    int16_t param;
    // Compared with param by the distance steps: after the first half, approach returns 1 at 501
    // against 500 but 0 at 500; retreat returns 1 at 499 and 0 at 500; run returns 1 at 501 and 0
    // at 500 from frame 0.
    int32_t distance;
    bool back_turned;
    // An interrupting reaction stops approach, run, timer and move_wait (result 0), while a
    // passive one lets approach and move_wait go on; in the first half (frame 9) approach, retreat
    // and anim_half return 1 even when turned and interrupted.
    Seen seen;
    // Per the rows, immediate returns 0 and abort -1 without touching param; block_release returns
    // 1 when turned, -1 on a passive reaction and 0 on an interrupting one.
    int32_t result;
    // Counting steps decrement param: timer at 2 gives 1 and returns 1, at 1 gives 0 and returns
    // 0, and stops at 0; turned or interrupted it still counts but returns 0. timer_abort returns
    // -1 from 1 down, going on to -1.
    int16_t param_after;
};

// Last frame 20: the first half is frames 0 to 9.
TEST_F(AiWatch, DistanceAnimationAndTimerStepsAgainstFacingAndReactions) {
    const WatchCase cases[] = {
        {ai_step_approach, "approach", 9, 500, 0, true, Seen::interrupting, 1, 500},
        {ai_step_approach, "approach", 10, 500, 501, false, Seen::none, 1, 500},
        {ai_step_approach, "approach", 10, 500, 500, false, Seen::none, 0, 500},
        {ai_step_approach, "approach", 10, 500, 501, true, Seen::none, 0, 500},
        {ai_step_approach, "approach", 10, 500, 501, false, Seen::interrupting, 0, 500},
        {ai_step_approach, "approach", 10, 500, 501, false, Seen::passive, 1, 500},
        {ai_step_run, "run", 0, 500, 501, false, Seen::none, 1, 500},
        {ai_step_run, "run", 0, 500, 500, false, Seen::none, 0, 500},
        {ai_step_run, "run", 0, 500, 900, false, Seen::interrupting, 0, 500},
        {ai_step_retreat, "retreat", 9, 500, 900, true, Seen::interrupting, 1, 500},
        {ai_step_retreat, "retreat", 10, 500, 499, false, Seen::passive, 1, 500},
        {ai_step_retreat, "retreat", 10, 500, 500, false, Seen::none, 0, 500},
        {ai_step_retreat, "retreat", 10, 500, 100, true, Seen::none, 0, 500},
        {ai_step_immediate, "immediate", 0, 5, 0, false, Seen::none, 0, 5},
        {ai_step_abort, "abort", 0, 5, 0, false, Seen::none, -1, 5},
        {ai_step_timer, "timer", 0, 0, 0, false, Seen::none, 0, 0},
        {ai_step_timer, "timer", 0, 1, 0, false, Seen::none, 0, 0},
        {ai_step_timer, "timer", 0, 2, 0, false, Seen::none, 1, 1},
        {ai_step_timer, "timer", 0, 2, 0, true, Seen::none, 0, 1},
        {ai_step_timer, "timer", 0, 3, 0, false, Seen::interrupting, 0, 2},
        {ai_step_anim_half, "anim_half", 9, 0, 0, true, Seen::interrupting, 1, 0},
        {ai_step_anim_half, "anim_half", 10, 0, 0, false, Seen::none, 0, 0},
        {ai_step_timer_abort, "timer_abort", 0, 2, 0, false, Seen::none, 1, 1},
        {ai_step_timer_abort, "timer_abort", 0, 1, 0, false, Seen::none, -1, 0},
        {ai_step_timer_abort, "timer_abort", 0, 0, 0, false, Seen::none, -1, -1},
        {ai_step_move_wait, "move_wait", 9, 0, 0, false, Seen::interrupting, 1, 0},
        {ai_step_move_wait, "move_wait", 9, 0, 0, true, Seen::none, 0, 0},
        {ai_step_move_wait, "move_wait", 18, 0, 0, false, Seen::passive, 1, 0},
        {ai_step_move_wait, "move_wait", 19, 0, 0, false, Seen::none, 0, 0},
        {ai_step_move_wait, "move_wait", 18, 0, 0, false, Seen::interrupting, 0, 0},
        {ai_step_block_release, "block_release", 0, 0, 0, true, Seen::none, 1, 0},
        {ai_step_block_release, "block_release", 0, 0, 0, false, Seen::passive, -1, 0},
        {ai_step_block_release, "block_release", 0, 0, 0, false, Seen::interrupting, 0, 0},
    };
    // Rows share one fixture with no SetUp between them, so each row sets all five inputs again
    // before the call.
    for (const WatchCase& c : cases) {
        set_frame(p, c.frame);
        set_param(c.param);
        set_distance(c.distance);
        turned(c.back_turned);
        see(c.seen);
        EXPECT_EQ(watch(c.function), c.result) << c.name << " frame " << c.frame << " param " << c.param;
        EXPECT_EQ(param(), c.param_after) << c.name;
    }
}

// lay_down sets param to the level's lie-down time plus the next random number masked by the
// level's jitter, here 40 plus 0 to 15. It then hands the step over to timer_abort, which counts
// that time down and ends with -1.
TEST_F(AiWatch, LyingDownLastsATimeDrawnForTheLevel) {
    set_level(p, 5);
    memory.set_u16(lie_down_time[5].address, 40);
    memory.set_u16(decision_jitter[5].address, 0x0F);
    // A fixed seed makes the draw known: random_after(777) is the number the step is expected to
    // take.
    set_seed(777);
    EXPECT_EQ(watch(ai_step_lay_down), 1);
    EXPECT_EQ(param(), 40 + static_cast<int16_t>(random_after(777) & 0x0F));
    EXPECT_EQ(field(ai(p), ai_state::step_function), address_of::ai_step_timer_abort);
}

// Each block-try call counts one try and draws a threshold of base plus the next random number
// modulo the range, with no modulo for a zero range. It returns -1 while the tries are at or below
// the threshold and 1 once they pass it; with range 4 and a draw of 10 the threshold is 3 + 2 = 5,
// so a sixth try succeeds where a fifth holds.
TEST_F(AiWatch, ABlockTryHoldsUntilTheTriesPassAThresholdDrawnForTheLevel) {
    set_level(p, 1);
    memory.set_u16(block_try_base[1].address, 3);
    // Three ranges: positive, zero (threshold fixed at 3, success on the fourth try) and negative,
    // whose modulo the expectation computes with C++'s truncating %.
    for (const int16_t range : {int16_t{4}, int16_t{0}, int16_t{-5}}) {
        memory.set_u16(block_try_range[1].address, static_cast<uint16_t>(range));
        for (morvex_func_t* step : {ai_step_stand_block_try, ai_step_crouch_block_try}) {
            // Clears recorded calls so moves() sees only this run's move; cursor and try count are
            // reset so every run starts at the tactic's first step.
            callee_fakes().clear_calls();
            set(ai(p), ai_state::step_cursor, tactic_list(p, 0));
            set(ai(p), ai_state::try_count, 0);
            int16_t tries = 0;
            int32_t result = -1;
            // For these ranges the threshold never exceeds 7, so success comes by the eighth try
            // at the latest; 20 only bounds the loop.
            while (result == -1 && tries < 20) {
                // A new seed per try makes each call draw a different number, so the threshold
                // moves between tries.
                const uint32_t seed = 1000u + static_cast<uint32_t>(tries);
                set_seed(seed);
                const int32_t r = static_cast<int32_t>(random_after(seed));
                const int16_t threshold = static_cast<int16_t>(3 + (range == 0 ? 0 : r % range));
                tries++;
                result = watch(step);
                EXPECT_EQ(result, threshold < tries ? 1 : -1) << "range " << range << ", try " << tries;
            }
            // ASSERT, since the cursor, move and param checks below only hold after a success.
            ASSERT_EQ(result, 1);
            // Success moves the cursor two past the tactic list start, issues move 101 and sets
            // param to 90.
            EXPECT_EQ(field(ai(p), ai_state::step_cursor), tactic_list(p, 0) + 2);
            EXPECT_EQ(moves(), std::vector<std::string>{move(p, 101)});
            EXPECT_EQ(param(), 90);
        }
    }

    // An opponent that cannot act ends the block at once.
    callee_fakes().clear_calls();
    set(ai(p), ai_state::step_cursor, tactic_list(p, 0));
    set(ai(p), ai_state::try_count, 0);
    memory.set_u16(block_try_range[1].address, 4);
    // Sets q's flags alone, replacing any others; the step is expected to issue move 101 on its
    // first call.
    set_state_flags(q, 0x100000);
    EXPECT_EQ(watch(ai_step_stand_block_try), 1);
    EXPECT_EQ(moves(), std::vector<std::string>{move(p, 101)});
}

// func_8001D1F8 takes a chance in percent from the row for the difficulty option and the column
// for p's level, and returns 1 when the next random number modulo 100 is below it. For option 0 at
// level 2 the chance is 40: a remainder of 39 gives 1, one of 40 gives 0. A chance of 100 returns
// 1 without drawing.
TEST_F(AiWatch, AggressionChancesByDifficultyOptionAndLevel) {
    const int chances[3][8] = {
        {20, 40, 40, 60, 60, 80, 100, 100},
        {20, 40, 80, 80, 100, 100, 100, 100},
        {100, 100, 100, 100, 100, 100, 100, 100},
    };
    for (const int16_t option : {int16_t{0}, int16_t{1}, int16_t{2}, int16_t{3}, int16_t{-1}}) {
        // Option 0 uses row 0, options 1 and 2 row 1, and anything else (3 and -1 here) row 2,
        // where every chance is 100.
        const int row = option == 0 ? 0 : option == 1 || option == 2 ? 1 : 2;
        memory.set_u16(modes::option_difficulty.address, static_cast<uint16_t>(option));
        for (uint16_t level = 0; level < 8; level++) {
            set_level(p, level);
            for (uint32_t seed : {5u, 6u, 7u, 8u, 9u, 10u}) {
                set_seed(seed);
                const int chance = chances[row][level];
                // The expectation uses the same arithmetic, so each seed checks one draw against
                // the threshold.
                const uint32_t expected = chance == 100 ? 1 : static_cast<int>(random_after(seed) % 100) < chance;
                EXPECT_EQ(call(func_8001D1F8, {fighter[p].p}), expected) << option << "/" << level << "/" << seed;
                // After a real chance the stored seed must equal what random_after predicts, which
                // shows exactly one number was drawn.
                EXPECT_EQ(memory.u32(sdk::gu_random_seed.address), chance == 100 ? seed : random_after(seed))
                    << "a sure thing draws no number";
            }
        }
    }
}

// A counter forces a move only on a reaction of its own kind while p's impact count is below the
// level's limit, 3 here: stand counters answer an interrupting reaction with move 56, crouch
// counters an interrupting low one with 57. Every call returns 1 and counts param down from 10 to
// 9.
TEST_F(AiWatch, CountersAnswerReactionsOfTheirKindWhileImpactsAreBelowTheLimit) {
    set_level(p, 2);
    memory.set_u16(impact_limit[2].address, 3);
    struct Case {
        morvex_func_t* counter;
        const char* name;
        int16_t impacts;
        Seen seen;
        uint16_t forced; // 0: none
    };
    const Case cases[] = {
        {ai_step_counter_def_stand, "def stand", 2, Seen::interrupting, 56},
        {ai_step_counter_def_stand, "def stand", 2, Seen::interrupting_low, 0},
        {ai_step_counter_def_stand, "def stand", 3, Seen::interrupting, 0},
        {ai_step_counter_def_stand, "def stand", 2, Seen::passive, 0},
        {ai_step_counter_def_crouch, "def crouch", 0, Seen::interrupting_low, 57},
        {ai_step_counter_def_crouch, "def crouch", 0, Seen::interrupting, 0},
        {ai_step_counter_agg_stand, "agg stand", 1, Seen::interrupting, 56},
        {ai_step_counter_agg_crouch, "agg crouch", 1, Seen::interrupting_low, 57},
    };
    memory.set_u16(modes::option_difficulty.address, 3); // always aggressive
    set_state_flags(q, 0x2000000);                        // and no opening looked for
    for (const Case& c : cases) {
        // Cleared per row so texts() holds at most this row's forced move.
        callee_fakes().clear_calls();
        set(ai(p), ai_state::impact_count, c.impacts);
        set_param(10);
        see(c.seen);
        EXPECT_EQ(watch(c.counter), 1) << c.name;
        EXPECT_EQ(param(), 9);
        EXPECT_EQ(callee_fakes().texts("player_force_move"),
                  c.forced == 0 ? std::vector<std::string>{} : std::vector<std::string>{forced(p, c.forced)})
            << c.name << " " << c.impacts;
    }
}

// Opponent timing for one row: q's current frame, the active window and last frame of its playing
// state, the per-character margins, q's state flags, and whether an opening is expected.
struct Opening {
    int16_t frame;
    int16_t active_first, active_last, last;
    int16_t startup_margin, recovery_margin;
    uint32_t opponent_flags;
    bool open;
};

// An aggressive counter returns -1 and clears p's 0x2000 flag when the opponent is open: more
// frames before its active window than the startup margin, more frames left after it than the
// recovery margin, or at most 5 frames back in the default stance. Frame 3 with active_first 10
// leaves 7 frames: open for margin 6, not for 7.
TEST_F(AiWatch, AggressiveCountersEndTheTacticAtAnOpening) {
    const Opening cases[] = {
        {3, 10, 12, 30, 6, 99, 0, true},       // 7 frames before the attack, warning 6
        {3, 10, 12, 30, 7, 99, 0, false},
        {13, 10, 12, 30, 99, 17, 0, true},     // recovery 18 frames, margin 17
        {13, 10, 12, 30, 99, 18, 0, false},
        {12, 10, 12, 30, 99, 0, 0, false},     // still active
        {5, 0, 40, 50, 99, 99, 0x400, true},   // back in the default stance for 5 frames
        {6, 0, 40, 50, 99, 99, 0x400, false},
        {3, 10, 12, 30, 0, 0, 0x2000000, false}, // a projectile of the opponent is out
    };
    memory.set_u16(modes::option_difficulty.address, 3);
    const uint32_t opponent_state = state_of(q, 0);
    // The margins are looked up by the opponent's character, so each row writes the entries for
    // that character.
    const int16_t character = field(fighter[q].p, player_record::character);
    for (const Opening& c : cases) {
        set_frame(q, c.frame);
        set(opponent_state, combat_state_record::active_first, c.active_first);
        set(opponent_state, combat_state_record::active_last, c.active_last);
        set(opponent_state, combat_state_record::last_frame, c.last);
        memory.set_u16(startup_margin[static_cast<uint32_t>(character)].address, static_cast<uint16_t>(c.startup_margin));
        memory.set_u16(recovery_margin[static_cast<uint32_t>(character)].address,
                       static_cast<uint16_t>(c.recovery_margin));
        set_state_flags(q, c.opponent_flags);
        for (morvex_func_t* counter : {ai_step_counter_agg_stand, ai_step_counter_agg_crouch}) {
            // Restored before each counter because an opening clears it.
            set_state_flags(p, 0x2000);
            EXPECT_EQ(watch(counter), c.open ? -1 : 1) << "frame " << c.frame;
            EXPECT_EQ(field(fighter[p].p, player_record::state_flags), c.open ? 0u : 0x2000u);
        }
        EXPECT_EQ(watch(ai_step_counter_def_stand), 1) << "a defensive counter never attacks";
    }

    // The aggressive crouch counter looks only when the chance says so.
    memory.set_u16(modes::option_difficulty.address, 0);
    // Option 0 at level 0 gives a chance of 20; frame 3 against active_first 10 with margin 0 is
    // an opening, so the crouch counter ends the tactic only when the draw modulo 100 is below 20.
    // active_last and the last frame stay 12 and 30 from the last row.
    set_level(p, 0);
    set_frame(q, 3);
    set(opponent_state, combat_state_record::active_first, 10);
    memory.set_u16(startup_margin[static_cast<uint32_t>(character)].address, 0);
    set_state_flags(q, 0);
    for (uint32_t seed = 1; seed < 30; seed++) {
        set_seed(seed);
        EXPECT_EQ(watch(ai_step_counter_agg_crouch), random_after(seed) % 100 < 20 ? -1 : 1) << seed;
    }
}

// An impact step adds one to the impact count, resets the try count and replaces the step function
// with a counter of the other stance. That counter is aggressive when the 20 percent draw (option
// 0, level 0) succeeds and defensive otherwise, and it runs in the same call, counting param from
// 30 to 29.
TEST_F(AiWatch, AnImpactCountsAndRunsTheCounterOfTheOtherStanceAtOnce) {
    memory.set_u16(modes::option_difficulty.address, 0);
    set_level(p, 0);
    struct Case {
        morvex_func_t* impact;
        uint32_t aggressive, defensive;
    };
    const Case cases[] = {
        {ai_step_stand_impact, address_of::ai_step_counter_agg_crouch, address_of::ai_step_counter_def_crouch},
        {ai_step_crouch_impact, address_of::ai_step_counter_agg_stand, address_of::ai_step_counter_def_stand},
    };
    // With this flag no opening is looked for, so the aggressive counter run inside the impact
    // does not end the tactic.
    set_state_flags(q, 0x2000000);
    for (const Case& c : cases) {
        for (uint32_t seed = 1; seed < 12; seed++) {
            set_seed(seed);
            set(ai(p), ai_state::impact_count, 1);
            set(ai(p), ai_state::try_count, 7);
            set_param(30);
            // Predicts the aggression draw from the same seed.
            const bool aggressive = random_after(seed) % 100 < 20;
            EXPECT_EQ(watch(c.impact), 1);
            EXPECT_EQ(field(ai(p), ai_state::step_function), aggressive ? c.aggressive : c.defensive) << seed;
            EXPECT_EQ(field(ai(p), ai_state::impact_count), 2);
            EXPECT_EQ(field(ai(p), ai_state::try_count), 0);
            EXPECT_EQ(param(), 29) << "the counter ran";
        }
    }
}

// One block-exit call: p's own flags and impact count, q's flags and reaction, the step's param,
// whether q is in an opening, and the expected result, combat state and forced move (0: none).
struct Exit {
    morvex_func_t* step;
    const char* name;
    uint32_t my_state_flags;
    int16_t impacts;
    uint32_t opponent_flags;
    Seen seen;
    int16_t param;
    bool open;
    int32_t result;
    int16_t combat_state; // -1: unchanged
    uint16_t forced;
};

// The stand exit holds (1) while p has flag 0x2000 and returns 0 once impacts reach the level-4
// limit of 2, unless q has a projectile out. It forces move 57 on a low interrupting reaction, and
// moves p to combat state 216 when q turns or opens with param 20 or less. It returns 0 when param
// runs out at 1. The crouch exit forces 56 on a high reaction, goes to state 42 when q turns, and
// lets openings pass.
TEST_F(AiWatch, BlockExitsLeaveTheBlockWhenTheOpponentTurnsOrOpensLate) {
    set_level(p, 4);
    memory.set_u16(impact_limit[4].address, 2);
    const Exit cases[] = {
        {ai_step_stand_block_exit, "held back", 0x2000, 5, 0, Seen::interrupting, 10, false, 1, -1, 0},
        {ai_step_stand_block_exit, "impacts", 0, 2, 0, Seen::none, 10, false, 0, -1, 0},
        {ai_step_stand_block_exit, "impacts, projectile", 0, 2, 0x2000000, Seen::none, 10, false, 1, -1, 0},
        {ai_step_stand_block_exit, "low reaction", 0, 0, 0, Seen::interrupting_low, 10, false, 1, -1, 57},
        {ai_step_stand_block_exit, "high reaction", 0, 0, 0, Seen::interrupting, 10, false, 1, -1, 0},
        {ai_step_stand_block_exit, "turned", 0, 0, 0x8, Seen::passive, 30, false, 255, 216, 0},
        {ai_step_stand_block_exit, "late opening", 0, 0, 0, Seen::none, 20, true, 255, 216, 0},
        {ai_step_stand_block_exit, "early opening", 0, 0, 0, Seen::none, 21, true, 1, -1, 0},
        {ai_step_stand_block_exit, "opening, projectile", 0, 0, 0x2000000, Seen::none, 5, true, 1, -1, 0},
        {ai_step_stand_block_exit, "run out", 0, 0, 0, Seen::none, 1, false, 0, -1, 0},
        {ai_step_stand_block_exit, "run out, passive", 0, 0, 0, Seen::passive, 1, false, 0, -1, 0},
        {ai_step_crouch_block_exit, "held back", 0x2000, 5, 0, Seen::none, 1, false, 1, -1, 0},
        {ai_step_crouch_block_exit, "impacts", 0, 2, 0, Seen::none, 10, false, 0, -1, 0},
        {ai_step_crouch_block_exit, "high reaction", 0, 0, 0, Seen::interrupting, 10, false, 1, -1, 56},
        {ai_step_crouch_block_exit, "low reaction", 0, 0, 0, Seen::interrupting_low, 10, false, 1, -1, 0},
        {ai_step_crouch_block_exit, "turned", 0, 0, 0x8, Seen::none, 10, false, -1, 42, 0},
        {ai_step_crouch_block_exit, "opening", 0, 0, 0, Seen::none, 5, true, 1, -1, 0},
        {ai_step_crouch_block_exit, "run out", 0, 0, 0, Seen::none, 1, true, 0, -1, 0},
    };
    const uint32_t opponent_state = state_of(q, 0);
    for (const Exit& c : cases) {
        callee_fakes().clear_calls();
        set(fighter[p].p, player_record::combat_state, 7);
        set_state_flags(p, c.my_state_flags);
        set(ai(p), ai_state::impact_count, c.impacts);
        // Written here and again below with 0x400 added for an opening, which keeps the projectile
        // flag.
        set_state_flags(q, c.opponent_flags);
        see(c.seen);
        set_param(c.param);
        // An opening: the opponent just back in its default stance.
        set_frame(q, c.open ? 2 : 8);
        set(opponent_state, combat_state_record::active_first, 0);
        set(opponent_state, combat_state_record::active_last, 40);
        set(opponent_state, combat_state_record::last_frame, 40);
        // Frame 2 with this flag lies inside the 5-frame default-stance window; frame 8 without it
        // is no opening.
        if (c.open) set_state_flags(q, c.opponent_flags | 0x400);
        EXPECT_EQ(watch(c.step), c.result) << c.name;
        EXPECT_EQ(field(fighter[p].p, player_record::combat_state), c.combat_state < 0 ? 7 : c.combat_state) << c.name;
        EXPECT_EQ(callee_fakes().texts("player_force_move"),
                  c.forced == 0 ? std::vector<std::string>{} : std::vector<std::string>{forced(p, c.forced)})
            << c.name;
    }
}

} // namespace
} // namespace quellmar::test
