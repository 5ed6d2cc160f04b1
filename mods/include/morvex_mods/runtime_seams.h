#pragma once
// Hands the runtime what it asks of the mod system (the services record and
// the registrar of mod game ids), since the runtime core does not link this
// target. The composition root calls it once, before registering games.

#include "morvex/mod_services.h"

namespace morvex::mods {

// Start-up scans and export registration as the runtime's services; `load_mods`
// is the game-start loader to install with them (null: games start without mods).
void install_runtime_services(decltype(services_t::load_mods) load_mods);

} // namespace morvex::mods
