#pragma once
// The fighters' data on the synthetic cartridge: the character table, the
// names the spawn builds its folder and file names from, spawn and round-start
// places, and for the character both sides play a folder per side and stage
// holding its animations, its model of eight nodes and its character data
// file (move graph, combat states and the computer's tables).

#include <string>

#include "game_test/model_file_builder.h"
#include "game_test/picture_files.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

// The character the run's fighters play.
inline constexpr uint16_t battle_character = 4;

// The figure's body on screen: node 0 (the hips, 500 units above the model's
// root) carries a quad of 200 x 300 units around it in its own yz plane
// (seen whole from the side, as the battle camera looks at fighters that face
// each other), textured in shades of one colour per side: player 1's a format-2 model
// with a 4-bit colour-indexed texture, player 2's a format-1 model whose 8-bit
// texture carries its palette after its texels.
inline constexpr int32_t body_rest_y = -500;
inline constexpr int32_t body_half_width = 100;
inline constexpr int32_t body_half_height = 150;
inline constexpr uint16_t fighter_colours[2] = {rgba5551(220, 40, 40), rgba5551(40, 60, 220)};

// The colours of the players' motion trails (the character table's trail
// words).
inline constexpr uint8_t trail_colours[2][3] = {{32, 224, 255}, {255, 64, 160}};

// The model file of a side's fighter.
ModelFile fighter_model(uint32_t side);

// The folder of a side's fighter: home on its own stage, else visiting.
std::string fighter_folder(uint32_t side, bool home);

void install_fighters(SyntheticCartridge& cartridge);

} // namespace quellmar::test
