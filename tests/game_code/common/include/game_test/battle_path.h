#pragma once
// What the synthetic cartridge's data and the scripted pads of the headless
// battle agree on: the modes on the way, the kind of game, the cheat's button.

#include <cstdint>

namespace quellmar::test {

inline constexpr uint16_t title_mode = 33; // the game's first mode
inline constexpr uint16_t player_selection_mode = 5;
inline constexpr uint16_t first_battle_mode = 6; // + the stage owner's character
inline constexpr uint16_t last_battle_mode = 16;
inline constexpr int16_t versus_request = 20;

// The cheat is L twice: the pad's bit, and what the image's button tables
// make of it.
inline constexpr uint16_t pad_l = 0x0020;
inline constexpr uint16_t game_l = 0x0200;

} // namespace quellmar::test
