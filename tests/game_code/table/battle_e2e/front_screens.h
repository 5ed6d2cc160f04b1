#pragma once
// The data and the controller of the front screens on the synthetic
// cartridge: the title sequence as the first mode, the white flash that builds
// the main menu, the menu's title element.

#include "headless_run.h"
#include "synthetic_cartridge.h"

namespace quellmar::test {

void install_front_screens(SyntheticCartridge& cartridge);
// The milestones from the boot to the knock-out and the controller that
// walks them: START tapped on controller 0 while a front screen runs.
HeadlessScript front_screens_script();

} // namespace quellmar::test
