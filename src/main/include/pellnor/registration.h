#pragma once
// Registration of the generated tables with the runtime: the translated game's
// code sections, the port's patch code with its exports and events, and the
// host functions at fixed patch addresses.

#include "morvex/sections.h"

namespace pellnor {

// 54 rows, then a row with address 0 and no function.
extern const ManualPatchSymbol manual_patch_symbols[];

void register_overlays();
void register_patches();

} // namespace pellnor
