#pragma once
// The front screens' data on the synthetic cartridge: the title sequence as the
// first mode (the white flash builds the main menu in it) with its clear
// colour and scrolling text picture, the menu's background picture, title
// element and model, and a cheat of the image's cheat table that hands the
// other side to the computer.

#include <cstdint>

#include "game_test/picture_files.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

inline constexpr uint8_t title_clear_colour[3] = {32, 48, 96};
// The menu: a background of one colour under its title element (a block of
// 64 x 24 pixels at its place).
inline constexpr uint16_t menu_background_colour = rgba5551(72, 24, 104);
inline constexpr uint16_t menu_title_colour = rgba5551(232, 216, 96);
inline constexpr uint32_t menu_title_width = 64;
inline constexpr uint32_t menu_title_height = 24;
inline constexpr int32_t menu_title_place[2] = {128, 60};

void install_front_screens(SyntheticCartridge& cartridge);

} // namespace quellmar::test
