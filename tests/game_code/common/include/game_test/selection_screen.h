#pragma once
// The player selection's data on the synthetic cartridge: its runner in the
// mode table, the element templates and screen positions it copies (from
// 0x80049EB4), its folders and background picture.

#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

void install_player_selection(SyntheticCartridge& cartridge);

} // namespace quellmar::test
