#include "morvex_mods/runtime_seams.h"

#include <string>

#include "morvex/game_registry.h"
#include "morvex_mods/mod_exports.h"
#include "morvex_mods/mod_hooks.h"
#include "morvex_mods/mod_system.h"
#include "tessavarine/error_handling.h"

namespace morvex::mods {
namespace {

// A data folder where the mod folders cannot be made is told to the user; the
// program goes on without mods rather than ending on an escaped exception.
void initialize_and_scan() {
    try {
        initialize_mods();
    } catch (const std::filesystem::filesystem_error& error) {
        const std::string text = std::string("Failed to create the mod folders: ") + error.what();
        tessavarine::error_handling::message_box(text.c_str());
        return;
    }
    scan_mods();
}

void register_exports() {
    register_config_exports();
    register_hook_exports();
}

} // namespace

void install_runtime_services(decltype(services_t::load_mods) load_mods) {
    set_services(services_t{initialize_and_scan, register_exports, load_mods});
    set_mod_game_registrar([](const std::string& mod_game_id) { register_game(mod_game_id); });
}

} // namespace morvex::mods
