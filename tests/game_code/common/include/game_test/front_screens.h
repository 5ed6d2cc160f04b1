#pragma once
// The front screens' data on the synthetic cartridge: the title sequence as the
// first mode (the white flash builds the main menu in it), the menu's title
// element and its model, and a cheat of the image's cheat table that hands the
// other side to the computer.

#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

void install_front_screens(SyntheticCartridge& cartridge);

} // namespace quellmar::test
