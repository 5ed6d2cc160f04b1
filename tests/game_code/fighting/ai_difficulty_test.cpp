// Difficulty: the level of a side and its copy in every strategy's level
// words, the set-ups that suspend the computer fighter, and the count of
// unbeaten opponents on a ladder.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "ai_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

// Fighter index 0, which the fixture marks as the computer-controlled side.
constexpr uint32_t p = 0;

class AiDifficulty : public AiFixture {
protected:
    void SetUp() override {
        AiFixture::SetUp();
        AiData data;
        // Four strategies with the distinct bases 11, 22, 33 and 44, so expect_strategies can tell
        // that each strategy's copy word came from its own base and not from another's.
        data.strategies = {{0x0, 11}, {0x1, 22}, {0x0, 33}, {0x1, 44}};
        install_ai(p, data);
        // Both level words of every strategy start at -9, so a routine that skips them leaves a
        // value that no level in these tests produces.
        for (uint32_t s = 0; s < 4; s++) {
            set(strategy(p, s), strategy_record::level_copy, static_cast<int16_t>(-9));
            set(strategy(p, s), strategy_record::level_offset, static_cast<int16_t>(-9));
        }
        set(ai(p), ai_state::tactic, 0x1234);
        // Flags 0x48000 and tactic 0x1234 are planted so that expect_set_up can see both of them
        // replaced.
        set_flags2(p, 0x48000);
    }
    uint16_t level() { return memory.u16(settings(p) + modes::player_settings_record::ai_level.offset); }
    // Every strategy must hold the new level in its offset word and its own base in its copy word:
    // for level 4 that is offsets 4, 4, 4, 4 and copies 11, 22, 33, 44.
    void expect_strategies(int16_t offset) {
        const int16_t bases[] = {11, 22, 33, 44};
        for (uint32_t s = 0; s < 4; s++) {
            EXPECT_EQ(field(strategy(p, s), strategy_record::level_offset), offset) << s;
            EXPECT_EQ(field(strategy(p, s), strategy_record::level_copy), bases[s]) << s;
        }
    }
    void expect_set_up() {
        EXPECT_EQ(flags2(p), 0x20000u) << "suspended until the round releases it";
        EXPECT_EQ(field(ai(p), ai_state::tactic), 0u) << "the running tactic ended";
    }
};

TEST_F(AiDifficulty, MinimumIncreaseAndMaximum) {
    set_level(p, 5);
    call(ai_min_difficulty, {fighter[p].p});
    EXPECT_EQ(level(), 0);
    expect_strategies(0);
    expect_set_up();

    // Running the set-up again restores the -9 words, the flags and the tactic before the next
    // call.
    SetUp();
    set_level(p, 3);
    call(ai_increase_difficulty, {fighter[p].p});
    EXPECT_EQ(level(), 4);
    expect_strategies(4);
    expect_set_up();

    SetUp();
    set_level(p, 7);
    // At the top level 7, an increase keeps 7 and still rewrites the strategies; the flags and
    // tactic are not checked in this part.
    call(ai_increase_difficulty, {fighter[p].p});
    EXPECT_EQ(level(), 7);
    expect_strategies(7);

    SetUp();
    set_level(p, 2);
    call(ai_max_difficulty, {fighter[p].p});
    EXPECT_EQ(level(), 7) << "not 8";
    expect_strategies(7);
    expect_set_up();
}

TEST_F(AiDifficulty, ApplyingTheStoredLevelAgain) {
    struct Case {
        uint16_t stored;
        uint16_t level;
    };
    // A stored 9 ends at 7, while 0x7FFF and 0xFFFF both end at 0.
    for (const Case c : {Case{3, 3}, Case{0, 0}, Case{0x7FFF, 0}, Case{0xFFFF, 0}, Case{9, 7}}) {
        SetUp();
        set_level(p, c.stored);
        call(ai_apply_difficulty, {fighter[p].p});
        EXPECT_EQ(level(), c.level) << c.stored;
        expect_strategies(static_cast<int16_t>(c.level));
        expect_set_up();
    }
}

TEST_F(AiDifficulty, NoStrategiesAreWrittenWhenTheCountIsZeroOrNegative) {
    for (const int16_t count : {int16_t{0}, int16_t{-3}}) {
        SetUp();
        set(fighter[p].p, player_record::strategy_count, count);
        set_level(p, 1);
        call(ai_increase_difficulty, {fighter[p].p});
        EXPECT_EQ(level(), 2);
        // With a count of 0 or -3 the level still rises from 1 to 2, but strategy 0 keeps both of
        // its -9 words.
        EXPECT_EQ(field(strategy(p, 0), strategy_record::level_offset), -9);
        EXPECT_EQ(field(strategy(p, 0), strategy_record::level_copy), -9);
    }
}

TEST_F(AiDifficulty, UnbeatenOpponentsOnALadder) {
    struct Case {
        std::array<uint8_t, 11> beaten;
        uint32_t unbeaten;
    };
    // Slots 1, 5 and 9 are skipped, and any non-zero byte in the other eight slots counts as
    // beaten. So the 7 in slot 2 leaves seven of the eight counted slots unbeaten.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8},
        {{1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1}, 0},
        {{0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, 8}, // characters 1, 5 and 9 do not count
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}, 1},
        {{0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0}, 7},
    };
    for (const uint32_t side : {0u, 1u}) {
        for (const Case& c : cases) {
            // Side 1's eleven bytes start right after side 0's.
            const uint32_t record = ladder_progress.address + 11 * side;
            for (uint32_t k = 0; k < 11; k++) memory.set_u8(record + k, c.beaten[k]);
            memory.set_u8(ladder_progress.address + 11 * (1 - side), 1); // the other side's record is not read
            EXPECT_EQ(call(func_8001DFE4, {side}), c.unbeaten) << side;
        }
    }
}

} // namespace
} // namespace quellmar::test
