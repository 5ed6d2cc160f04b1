#pragma once
// The fighters' data on the synthetic cartridge: the character table, the
// names the spawn builds its folder and file names from, spawn and round-start
// places, and for the character both sides play a folder per side and stage
// holding its animations, its model of eight nodes and its character data
// file (move graph, combat states and the computer's tables).

#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

// The character the run's fighters play.
inline constexpr uint16_t battle_character = 4;

void install_fighters(SyntheticCartridge& cartridge);

} // namespace quellmar::test
