#pragma once
// Synthetic character data: the move graph, moves, diversions, combat states
// and sound cues of one character, written as the game's character data file
// (a header of block offsets, then the blocks) into a test's RDRAM.

#include <array>
#include <cstdint>
#include <vector>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

struct CombatState {
    int16_t first = 0;
    int16_t last = 10;
    int16_t active_first = 4;
    int16_t active_last = 6;
    int16_t animation = 0;
    std::array<int16_t, 11> reactions{};
    int16_t damage = 0;
    int16_t sound_cues = -1;
    int16_t trail_first = 0;
    int16_t trail_end = 0;
    int16_t projectile_list = -1;
    int16_t camera_state = -1;
    int16_t camera_start = -1;
    int16_t depth_test_list = -1;
    uint32_t flags = 0;
};

struct TransitionRow {
    int16_t move = 0;
    uint16_t button = 0;
    uint16_t flags = 0;
    int16_t action = 0;
    int16_t state = 0;
    uint16_t mask = 0xFFFF;
    // The computer's strategies: against an opponent in this row, by the
    // computer's character, and its own in this row; 255 none.
    std::array<uint8_t, 11> reaction_strategy = filled(255);
    uint8_t self_strategy = 255;

    static constexpr std::array<uint8_t, 11> filled(uint8_t value) {
        std::array<uint8_t, 11> bytes{};
        bytes.fill(value);
        return bytes;
    }
};

struct Move {
    int16_t chain_window = 0;
    int16_t forward = 0;
    int16_t delay = 0;
    int16_t countdown = 0;
};

struct DiversionSpan {
    int16_t first = 0;
    uint16_t count = 0;
};

struct Diversion {
    int16_t interposed = 0;
    int16_t bound = 0;
    int16_t target = 0;
    int16_t start = 0;
};

// One action of the shared action table.
struct Action {
    uint32_t set = 0;
    uint32_t state = 0;
    uint32_t animation = 0;
    uint32_t check = 0;
    uint32_t keep = 0;
};

struct CharacterData {
    std::vector<Move> moves{Move{}};
    std::vector<TransitionRow> rows{TransitionRow{}};
    std::vector<int16_t> transitions{0, 2, -1, -1};
    std::vector<DiversionSpan> diversion_spans{DiversionSpan{}};
    std::vector<Diversion> diversions;
    std::vector<CombatState> states{CombatState{}};
    std::vector<std::array<uint8_t, 8>> sound_cues;
    std::vector<int16_t> move_table{0};
    uint32_t block_7_word = 0;
    // Blocks 9 to 11 and 16 as raw bytes; 12 to 15 the AI tables (u32 count
    // first in 14 and 15).
    std::vector<uint8_t> block_9, block_10, block_11, depth_tests;
    std::vector<uint8_t> step_data, step_index;
    std::vector<uint8_t> tactics;       // 12 bytes each
    uint32_t tactic_count = 0;
    std::vector<uint8_t> strategies;    // the strategy index, s16 each
    uint32_t strategy_count = 0;
};

// The character data file at `address`: 17 header words, then every block at
// a 4-byte boundary. The offsets land where `block_offsets` says.
struct CharacterFile {
    uint32_t address = 0;
    uint32_t size = 0;
    std::array<uint32_t, 17> block_offsets{};
};
CharacterFile write_character_file(morvex::test::Rdram& memory, uint32_t address, const CharacterData& data);

// Points a player record at the blocks of a written file, as the character
// loader does.
void attach_character(morvex::test::Rdram& memory, uint32_t record, const CharacterFile& file);

void write_action(morvex::test::Rdram& memory, int32_t index, const Action& action);

} // namespace quellmar::test
