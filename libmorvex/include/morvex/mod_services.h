#pragma once
// What the runtime's start-up asks of the mod system. The mod system installs
// these services once, before morvex::start; a build without it starts every
// game with no mods (start-up prints that once).

#include <cstdint>
#include <string>
#include <vector>

#include "morvex/game_registry.h"

namespace morvex::mods {

// One mod that failed to load, as the start-up message lists it.
struct ModLoadFailure {
    std::string display_name; // the mod's name, or its id when it has no details
    std::string error_text;
    std::string parameter; // may be empty
};

struct services_t {
    // Before any runtime thread exists: prepares the mod folders and opens every mod.
    void (*initialize_and_scan)() = nullptr;
    // After RDRAM is reserved: the configuration and hook exports for mod code.
    void (*register_exports)() = nullptr;
    // Loads the game's enabled mods from load_address upward and reports the
    // bytes they took; an empty list means success.
    std::vector<ModLoadFailure> (*load_mods)(const GameEntry& game, uint8_t* rdram, int32_t load_address,
                                             uint32_t& ram_used) = nullptr;
};

void set_services(const services_t& services);
const services_t& get_services();

} // namespace morvex::mods
