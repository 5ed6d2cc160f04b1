#pragma once
// The battle's data on the synthetic cartridge: the battle runners in the
// mode table (mode 6 + character), the battle folder, the stage pictures and
// projection, the hit and block sparks.

#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

void install_battle_stage(SyntheticCartridge& cartridge);

} // namespace quellmar::test
