#pragma once
// The mods tab of the configuration menu: the game's mods in load order with
// the selected one's details, enabling (with the dependencies that follow),
// reordering by dragging a row, the configuration page, installing chosen
// files, rescanning and opening the mods folder. Built in code inside the
// configuration menu's context when its document instances the custom tag
// "morvex-mod-menu"; it lives until the process ends.
//
// Threads: everything here runs on the thread that processes the
// configuration menu's context (the present thread, in its Update and toolkit
// events), with that context open. Other threads only set the two refresh
// flags and queue an Update, holding that context (update_mod_list,
// process_game_started).
#include "config_sub_menu.h"
#include "mod_details_panel.h"
#include "mod_entry.h"

#include "morvexui/ui_button.h"
#include "morvexui/ui_widgets.h"

#include "morvex_mods/config_schema.h"
#include "morvex_mods/mod_handle.h"
#include "uikit/element.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace morvexui {

class ModMenu : public Element {
public:
    explicit ModMenu(Element* parent);
    ~ModMenu() override;
    void refresh_mods(bool scan_mods);
    void create_mod_list();
    void mod_selected(uint32_t index);
    void mod_toggled(bool enabled);
    void mod_dragged(uint32_t index, EventDrag drag);
    void mod_configure_requested();
    bool handle_special_config_options(const morvex::mods::ConfigOption& option,
                                       const morvex::mods::ConfigValue& value);
    void mod_enum_option_changed(const std::string& id, uint32_t value);
    void mod_number_option_changed(const std::string& id, double value);
    void mod_string_option_changed(const std::string& id, const std::string& value);
    void mod_hd_textures_enabled_changed(uint32_t value);
    void open_install_dialog();
    void open_mods_folder();
    std::string_view get_type_name() override { return "ModMenu"; }

    // Set by update_mod_list and read by the Update handling, both with the
    // configuration menu's context open (its lock orders them).
    bool refresh_pending = false;
    bool refresh_rescan = false;

    // For tests and the tab navigation.
    const std::vector<ModEntryButton*>& get_mod_entry_buttons() const { return mod_entry_buttons; }
    const std::vector<ModEntrySpacer*>& get_mod_entry_spacers() const { return mod_entry_spacers; }
    const std::vector<morvex::mods::ModDetails>& get_mod_details() const { return mod_details; }
    int32_t get_active_mod_index() const { return active_mod_index; }
    uint32_t get_mod_drag_target_index() const { return mod_drag_target_index; }
    ModDetailsPanel* get_details_panel() const { return mod_details_panel; }
    ModEntryView* get_floating_view() const { return mod_entry_floating_view; }
    ConfigSubMenu* get_config_sub_menu() const { return config_sub_menu; }
    Container* get_body_container() const { return body_container; }
    Container* get_empty_mods_container() const { return empty_mods_container; }
    Button* get_install_mods_button() const { return install_mods_button; }
    Button* get_refresh_button() const { return refresh_button; }
    Button* get_mods_folder_button() const { return mods_folder_button; }

protected:
    void process_event(const Event& event) override;

private:
    // Whether the mod shows as on: enabled, or enabled because another needs it.
    static bool shown_enabled(const std::string& mod_id);
    void build_config_sub_menu();

    Container* body_container = nullptr;
    Container* list_container = nullptr;
    ScrollContainer* list_scroll_container = nullptr;
    ModDetailsPanel* mod_details_panel = nullptr;
    Container* empty_mods_container = nullptr;
    Container* footer_container = nullptr;
    Button* install_mods_button = nullptr;
    Button* refresh_button = nullptr;
    Button* mods_folder_button = nullptr;
    int32_t active_mod_index = -1;
    std::vector<ModEntryButton*> mod_entry_buttons;
    std::vector<ModEntrySpacer*> mod_entry_spacers;
    std::vector<float> mod_entry_middles;
    ModEntryView* mod_entry_floating_view = nullptr;
    float drag_start_x = 0.0f;
    float drag_start_y = 0.0f;
    float drag_view_left = 0.0f;
    float drag_view_top = 0.0f;
    uint32_t mod_drag_target_index = 0;
    std::vector<morvex::mods::ModDetails> mod_details;
    std::set<std::string> loaded_thumbnails;
    std::string game_mod_id = "quellmar";
    ConfigSubMenu* config_sub_menu = nullptr;
};

// The custom element "morvex-mod-menu": builds the one ModMenu inside itself.
class ElementModMenu : public uikit::Element {
public:
    explicit ElementModMenu(const std::string& tag);
};

// The one menu, null until the custom element is instanced (written then, on
// the thread loading the configuration menu; read with that context open).
extern ModMenu* mod_menu;
// The configuration page's context, made by the menu's constructor.
extern std::atomic<ContextId> sub_menu_context;
inline constexpr const char* mod_tab_id = "#tab_mods";

// The gap a row dropped at pointer height `y` goes into: how many row middles
// lie at or above it.
uint32_t drag_target_gap(const std::vector<float>& middles, float y);

} // namespace morvexui
