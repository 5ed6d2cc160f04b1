#pragma once
// The walk from the title to a knock-out and the next round: the milestones the headless run
// checks, in order, and the scripted pads that take the game there (START
// through the title and the menu, right to versus, the cheat on both pads,
// START on the player selection for the character and the handicap).

#include "headless_run.h"

namespace quellmar::test {

HeadlessScript headless_battle_script();

} // namespace quellmar::test
