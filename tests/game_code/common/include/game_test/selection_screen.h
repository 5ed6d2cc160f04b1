#pragma once
// The player selection's data on the synthetic cartridge: its runner in the
// mode table, the element templates and screen positions it copies (from
// 0x80049EB4), its folders, its background picture (one colour) and the
// elements' sprite (the same block of 8 x 8 pixels in every frame).

#include <cstdint>

#include "game_test/picture_files.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

inline constexpr uint16_t selection_background_colour = rgba5551(16, 96, 88);
// The runner places its background from row 8 down.
inline constexpr int32_t selection_background_top = 8;
// Every element stands on row 100, places 16 pixels apart from x = 0.
inline constexpr int32_t selection_row = 100;
inline constexpr uint32_t selection_element_size = 8;
inline constexpr uint16_t selection_element_colour = rgba5551(240, 160, 200);

void install_player_selection(SyntheticCartridge& cartridge);

} // namespace quellmar::test
