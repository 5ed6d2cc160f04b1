#pragma once
// A computer fighter (player 1) against player 2 on synthetic AI data: steps,
// tactics and strategies written the way the character data holds them, the
// rows both fighters are in, the watch functions at their addresses with a
// step-function table of the test's own numbering, the seeded generator, and
// the moves stood in for (made unless a test refuses them).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fighter_fixture.h"

namespace quellmar::test {

struct AiStep {
    uint16_t function = 0xFFFF; // index into the step-function table, 0xFFFF none
    int16_t param = 0;
    uint16_t flags = 0x1000; // fits in any state
    std::vector<uint16_t> moves;
};

struct AiTactic {
    std::vector<int16_t> steps;
    uint16_t levels = 0xFFFF;
    int16_t nearest = 0;
    int16_t farthest = 10000;
    uint16_t flags = 0x1000;
};

struct AiStrategy {
    uint16_t flags = 0x1; // final
    int16_t base = 0;
    int16_t level_offset = 0;
    std::vector<uint16_t> tactics;
};

struct AiData {
    std::vector<AiStep> steps;
    std::vector<AiTactic> tactics;
    std::vector<AiStrategy> strategies;
};

// The watch functions by number, as the test's step-function table lists them.
enum Watch : uint16_t {
    approach,
    run,
    retreat,
    immediate,
    timer,
    anim_half,
    timer_abort,
    abort_tactic,
    move_wait,
    lay_down,
    block_release,
    block_loop,
    stand_block_try,
    stand_impact,
    stand_block_exit,
    crouch_block_exit,
};

class AiFixture : public FighterFixture {
protected:
    void SetUp() override;

    // Writes the data for fighter `player` and points its record at it.
    void install_ai(uint32_t player, const AiData& data);
    // Addresses of what install_ai wrote.
    uint32_t tactic(uint32_t player, uint32_t index) const;
    uint32_t strategy(uint32_t player, uint32_t index) const;
    uint32_t tactic_list(uint32_t player, uint32_t index) const; // the tactic's first step number
    uint32_t step_record(uint32_t player, uint32_t index) const;

    // The row a fighter is in: its reaction strategies (by the character
    // playing against it) and its own strategy, 255 for none.
    uint32_t row(uint32_t player) const { return rows + 0x40 * player; }
    static constexpr uint32_t computer_character = 3;
    void set_reaction(uint32_t player, uint8_t strategy, uint32_t character = computer_character);
    void set_own(uint32_t player, uint8_t strategy);

    void set_level(uint32_t player, uint16_t level);
    void set_distance(int32_t distance);
    // The flags of the fighter's playing combat state.
    void set_my_flags(uint32_t player, uint32_t flags);
    void set_state_flags(uint32_t player, uint32_t flags);
    void set_flags2(uint32_t player, uint32_t flags);
    uint32_t flags2(uint32_t player);
    void set_seed(uint32_t seed);
    // The generator's next value from the seed in RDRAM, without advancing it.
    uint32_t peek_random() const;

    uint32_t ai(uint32_t player) const { return fighter[player].p + 0xA8; }
    std::vector<std::string> moves() const { return callee_fakes().texts("player_apply_move"); }
    static std::string move(uint32_t player, uint16_t number);
    static std::string forced(uint32_t player, uint16_t number);

    bool refuse_moves = false;
    uint32_t rows = 0x80390000;
    uint32_t ai_files[2] = {0x80380000, 0x80388000};
    std::vector<uint32_t> tactic_records[2], strategy_records[2], tactic_lists[2], step_records[2];
};

// The generator of the game's SDK: its next value from a seed.
uint32_t random_after(uint32_t seed);

} // namespace quellmar::test
