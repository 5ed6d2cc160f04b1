#pragma once
// The document menus: the launcher and the configuration menu with its
// settings pages. The UI state owns both (through UiMenus); the shell installs
// document_menus() and calls the input hooks declared at the end. Threads: the
// RML handlers and data models run on the thread that draws the UI, under
// ui_state_mutex; the entries that other threads call take that lock
// themselves before they touch a menu's state or a data model.
#include "morvexui/ui_handles.h"
#include "morvexui/ui_menus.h"

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>

namespace uikit {
class Element;
class ElementTabSet;
} // namespace uikit

namespace morvexui {

// The record the shell hands to set_ui_menus.
UiMenus document_menus();

// launcher_menu.cpp
std::unique_ptr<MenuController> create_launcher_menu();
ContextId get_launcher_context_id();
// Opens the native file dialog; its completion (main thread) selects the ROM.
void select_rom();

// config_menu.cpp
enum class ConfigTab : int32_t { General = 0, Controls = 1, Graphics = 2, Sound = 3, Mods = 4, Debug = 5 };
std::unique_ptr<MenuController> create_config_menu();
ContextId get_config_context_id();
// 0 to 5 as they are; anything else is 0.
int config_tab_to_index(ConfigTab tab);
void set_config_tab(ConfigTab tab);
// Null when the document lacks them (or "config_tabset" is not a tab set).
uikit::ElementTabSet* get_config_tabset();
uikit::Element* get_mod_tab();
// The first direct child with that tag, or null.
uikit::Element* get_child_by_tag(uikit::Element* parent, const std::string& tag);

// mod_menu.cpp
// The custom tags of the mod menu and its configuration page; before the UI starts.
void register_mod_menu_elements();
// Asks the mod menu to rebuild its list at its next update, rescanning the mods
// folder first when scan_mods is set (any thread; no other context open).
void update_mod_list(bool scan_mods);
// The game started (or a start was abandoned): the menu updates which of its
// controls may be used (any thread; no other context open).
void process_game_started();
void focus_mod_configure_button();
// Points the tab buttons' downward navigation at the first mod row.
void set_config_tabset_mod_nav();
// The image name of a mod's thumbnail: "?/mods/<id>/thumb".
std::string generate_thumbnail_src_for_mod(const std::string& mod_id);
ContextId get_config_sub_menu_context_id();

// mod_drop_files.cpp
// Installs dropped or chosen files through the prompts; nothing while a game
// runs (main thread).
void drop_files(const std::list<std::filesystem::path>& file_paths);

// general_sound_models.cpp
// The settings store's listener: a setting changed, so the page showing it
// reads it again (any thread).
void mark_settings_variable_dirty(std::string_view model, std::string_view variable);

// graphics_model.cpp
// The runtime's graphics-initialisation callback (Gfx Thread).
void update_supported_options();
// F11 and Alt+Return (main thread).
void toggle_fullscreen();

} // namespace morvexui

namespace morvex {

// config_menu.cpp: every frame, whether the controller drives the UI.
void config_menu_set_cont_or_kb(bool controller_active);

// controls_model.cpp
// The input whose binding is being captured, -1 when none (any thread).
int get_scanned_input_index();
// The UI frame hands over a captured binding (the shell's binding word).
void finish_scanning_input(uint64_t binding);
// The shell's event filter abandons a capture (main thread).
void cancel_scanning_input();

} // namespace morvex

namespace pellnor {

// config_menu.cpp: asks whether to quit (the menu's Quit button, and a window
// close request during a game).
void open_quit_game_prompt();

} // namespace pellnor
