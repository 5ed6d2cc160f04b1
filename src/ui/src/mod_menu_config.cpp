// The mod menu's side of the configuration page: filling it from the selected
// mod's options and storing what the user changes.
#include "mod_menu.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"

#include "morvex_mods/mod_system.h"

namespace morvexui {

// Builds the configuration page for the selected mod and switches to it. Whatever context was open
// is closed first, so the page's context can be opened to edit it. That earlier context is
// reopened at the end, so the caller finds the same context open when this returns. Does nothing
// when no mod is selected or the page was never built.
void ModMenu::mod_configure_requested() {
    if (active_mod_index < 0 || config_sub_menu == nullptr) return;
    const morvex::mods::ModDetails details = mod_details[active_mod_index];
    const ContextId page_context = get_config_sub_menu_context_id();
    const ContextId menu_context = try_close_current_context();
    page_context.open();
    config_sub_menu->clear_options();
    // A copy: the mod system's reference lasts only until its next rescan.
    const morvex::mods::ConfigSchema schema = morvex::mods::get_mod_config_schema(details.mod_id);
    for (const morvex::mods::ConfigOption& option : schema.options) {
        const morvex::mods::ConfigValue value = morvex::mods::get_mod_config_value(details.mod_id, option.id);
        // An option with no stored value gets no control on the page.
        if (std::holds_alternative<std::monostate>(value)) continue;
        // Options the host treats as texture-pack switches get their own radio control and skip
        // the switch below.
        if (handle_special_config_options(option, value)) continue;
        // Each callback captures only this, and the change handlers look up the mod through
        // active_mod_index when the user edits, not when the page was built. The stored value must
        // hold the alternative that matches the option's type, or std::get throws
        // std::bad_variant_access.
        switch (option.type) {
        case morvex::mods::ConfigOptionType::String:
            config_sub_menu->add_text_option(option.id, option.name, option.description, std::get<std::string>(value),
                                             [this](const std::string& id, const std::string& text) {
                                                 mod_string_option_changed(id, text);
                                             });
            break;
        case morvex::mods::ConfigOptionType::Number: {
            const auto& number = std::get<morvex::mods::ConfigOptionNumber>(option.variant);
            config_sub_menu->add_slider_option(
                option.id, option.name, option.description, std::get<double>(value), number.min, number.max,
                number.step, number.percent,
                [this](const std::string& id, double changed) { mod_number_option_changed(id, changed); });
            break;
        }
        case morvex::mods::ConfigOptionType::Enum:
            config_sub_menu->add_radio_option(
                option.id, option.name, option.description, std::get<uint32_t>(value),
                std::get<morvex::mods::ConfigOptionEnum>(option.variant).options,
                [this](const std::string& id, uint32_t index) { mod_enum_option_changed(id, index); });
            break;
        // An option of type None gets no control.
        case morvex::mods::ConfigOptionType::None: break;
        }
    }
    config_sub_menu->enter(details.display_name);
    page_context.close();
    // No context is reopened when none was open on entry.
    if (menu_context != no_context) menu_context.open();
    // Swaps the visible page: the configuration tab's context is hidden and the mod's page is
    // shown in its place.
    hide_context(get_config_context_id());
    show_context(page_context);
}

// Returns true only when the host supplies the predicate and it accepts the option; otherwise the
// caller builds the normal control. The value must hold a uint32_t and the option an enum variant.
bool ModMenu::handle_special_config_options(const morvex::mods::ConfigOption& option,
                                            const morvex::mods::ConfigValue& value) {
    const MenuHost& host = menu_host();
    if (host.is_texture_pack_enable_config_option == nullptr ||
        !host.is_texture_pack_enable_config_option(option, true)) {
        return false;
    }
    config_sub_menu->add_radio_option(option.id, option.name, option.description, std::get<uint32_t>(value),
                                      std::get<morvex::mods::ConfigOptionEnum>(option.variant).options,
                                      [this](const std::string& id, uint32_t index) {
                                          // With no mod selected at the time of the change,
                                          // nothing is stored and the host is not told.
                                          if (active_mod_index < 0) return;
                                          morvex::mods::set_mod_config_value(mod_details[active_mod_index].mod_id, id,
                                                                             index);
                                          mod_hd_textures_enabled_changed(index);
                                      });
    return true;
}

// Each setter stores under the active mod's id at the moment of the change and ignores changes
// made while no mod is selected.
void ModMenu::mod_enum_option_changed(const std::string& id, uint32_t value) {
    if (active_mod_index >= 0) morvex::mods::set_mod_config_value(mod_details[active_mod_index].mod_id, id, value);
}

void ModMenu::mod_number_option_changed(const std::string& id, double value) {
    if (active_mod_index >= 0) morvex::mods::set_mod_config_value(mod_details[active_mod_index].mod_id, id, value);
}

void ModMenu::mod_string_option_changed(const std::string& id, const std::string& value) {
    if (active_mod_index >= 0) morvex::mods::set_mod_config_value(mod_details[active_mod_index].mod_id, id, value);
}

// Passes a radio choice on to the host's texture-pack hooks: row 1 (any nonzero value) enables the
// pack and row 0 disables it. A hook the host leaves null is skipped.
void ModMenu::mod_hd_textures_enabled_changed(uint32_t value) {
    if (active_mod_index < 0) return;
    const MenuHost& host = menu_host();
    const std::string& mod_id = mod_details[active_mod_index].mod_id;
    if (value != 0) {
        if (host.secondary_enable_texture_pack != nullptr) host.secondary_enable_texture_pack(mod_id);
    } else if (host.secondary_disable_texture_pack != nullptr) {
        host.secondary_disable_texture_pack(mod_id);
    }
}

} // namespace morvexui
