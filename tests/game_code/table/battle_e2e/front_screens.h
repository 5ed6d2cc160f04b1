#pragma once
// The front screens on the synthetic cartridge and the controller that walks
// them: the title sequence as the first mode, the white flash that builds the
// main menu, the menu's title element and its model, a versus game chosen on
// the menu, a cheat of the image's cheat table entered on both pads that hands
// both sides to the computer, and the player selection.

#include "headless_run.h"
#include "synthetic_cartridge.h"

namespace quellmar::test {

void install_front_screens(SyntheticCartridge& cartridge);
// The milestones from the boot to the knock-out and the scripted pads.
HeadlessScript front_screens_script();

} // namespace quellmar::test
