#include "pellnor/mod_wiring.h"

#include "morvex_mods/mod_system.h"
#include "morvex_mods/runtime_seams.h"
#include "pellnor/morvex_data_api.h"

namespace pellnor {

void install_mods() {
    morvex::mods::install_runtime_services(morvex::mods::load_mods_at_game_start);
    // The renderer's texture-pack switching is not built yet, so the type has
    // no callbacks: packs are listed, enabled and ordered, and apply nothing.
    const morvex::mods::ModContentTypeId texture_pack =
        morvex::mods::register_mod_content_type(morvex::mods::ModContentType{"vesk.json", true});
    morvex::mods::register_mod_container_type("vkz", {texture_pack}, false);
    morvexutil::register_data_api_exports();
}

} // namespace pellnor
