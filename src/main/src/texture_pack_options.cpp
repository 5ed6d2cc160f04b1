/*
 * Checks whether a mod config option is the special texture-pack enable switch, which must carry
 * the reserved id, be an enum and have exactly two values.
 */
#include "pellnor/texture_pack_options.h"

#include "morvexui/ui_state.h"

#include <string>

namespace pellnor::renderer {

bool is_texture_pack_enable_config_option(const morvex::mods::ConfigOption& option, bool show_errors) {
    // Options with other ids are simply not the switch, so no error is shown for them.
    if (option.id != texture_pack_enable_option_id) return false;
    const std::string prefix =
        "Mod has the special config option id for enabling an HD texture pack (" + option.id + "), but the config ";
    if (option.type != morvex::mods::ConfigOptionType::Enum) {
        if (show_errors) morvexui::message_box((prefix + "option is not an enum.").c_str());
        return false;
    }
    // Only Enum options reach this line, so the variant is read as ConfigOptionEnum.
    if (std::get<morvex::mods::ConfigOptionEnum>(option.variant).options.size() != 2) {
        if (show_errors) morvexui::message_box((prefix + "option doesn't have exactly 2 values.").c_str());
        return false;
    }
    return true;
}

} // namespace pellnor::renderer
