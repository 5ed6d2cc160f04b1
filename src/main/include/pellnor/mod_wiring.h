#pragma once
// The mod system in the application: the runtime scans the mods folder at
// start-up and loads the enabled mods at every game start, and mods find the
// program's host containers among the exports.

namespace pellnor {

// Installs the mod system's services with the runtime, registers the
// application's own kind of mod content (texture packs: a "vesk.json" inside a
// mod, switchable while a game runs; ".vkz" archives hold only that and need no
// manifest) and the container exports. Call before the games are registered.
void install_mods();

} // namespace pellnor
