/*
 * Sets up the mod system: mods load when the game starts, texture packs become a content type
 * whose callbacks forward to the renderer, and "vkz" containers are registered to hold that type.
 */
#include "pellnor/mod_wiring.h"

#include "morvex_mods/mod_system.h"
#include "morvex_mods/runtime_seams.h"
#include "pellnor/morvex_data_api.h"
#include "pellnor/texture_pack_actions.h"

namespace pellnor {

void install_mods() {
    morvex::mods::install_runtime_services(morvex::mods::load_mods_at_game_start);
    // Enabling, disabling and reordering packs become actions the renderer
    // context applies at its next graphics task.
    morvex::mods::ModContentType texture_packs{"vesk.json", true};
    texture_packs.on_enabled = [](morvex::mods::ModContext& context, const morvex::mods::ModHandle& mod) {
        renderer::enable_texture_pack(context, mod);
    };
    texture_packs.on_disabled = [](morvex::mods::ModContext&, const morvex::mods::ModHandle& mod) {
        renderer::disable_texture_pack(mod);
    };
    texture_packs.on_reordered = [](morvex::mods::ModContext&) { renderer::trigger_texture_pack_update(); };
    // The id returned here ties the container type to texture-pack content, so the content type
    // must be registered first.
    const morvex::mods::ModContentTypeId texture_pack = morvex::mods::register_mod_content_type(texture_packs);
    morvex::mods::register_mod_container_type("vkz", {texture_pack}, false);
    // Also exposes the data API exports to mods.
    morvexutil::register_data_api_exports();
}

} // namespace pellnor
