#pragma once
// The walk from the title to a knock-out and the next round: the milestones a
// run of the whole game checks, in order, and the scripted pads that take the
// game there (START through the title and the menu, right to versus, the cheat
// on both pads, START on the player selection for the character and the
// handicap).

#include "game_test/game_script.h"
#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

// Everything the walk needs on the cartridge: the front screens, the player
// selection, the battle stage, the fighters and their effects.
void install_battle_walk(SyntheticCartridge& cartridge);

GameScript battle_script();

} // namespace quellmar::test
