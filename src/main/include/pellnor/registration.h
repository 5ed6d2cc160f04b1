#pragma once
// Registration of the generated tables with the runtime: the translated game's
// code sections, and the port's patch code with its exports and events.

namespace pellnor {

void register_overlays();
void register_patches();

} // namespace pellnor
