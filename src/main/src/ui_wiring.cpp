/*
 * Connects the UI library to the shell at startup: it fills a UiHost with window, asset, input and
 * debug queries, installs the menu host and menus, forwards settings changes to the UI, and gives
 * the input layer its UI hooks.
 */
#include "pellnor/ui_wiring.h"

#include "morvexui/ui_api.h"
#include "morvexui/menus.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_state.h"
#include "pellnor/input_bindings.h"
#include "pellnor/input_capture.h"
#include "pellnor/platform_paths.h"
#include "pellnor/settings_store.h"
#include "pellnor/ui_input_hooks.h"
#include "pellnor/window.h"

namespace pellnor {

namespace {

SDL_Window* get_window() { return window; }

uint32_t background_input_mode() { return static_cast<uint32_t>(morvex::get_background_input_mode()); }

// Only button bindings match a button: an axis binding's id is an axis number.
bool menu_button_matches(morvexui::MenuInput input, int button) {
    // Checks both controller binding slots of the menu input, so a button bound in slot 1 matches
    // as well as one in slot 0.
    for (size_t slot = 0; slot < 2; slot++) {
        const morvex::InputField field = morvex::get_input_binding(static_cast<morvex::GameInput>(input), slot,
                                                                    morvex::InputDevice::Controller);
        if (field.input_type == static_cast<uint32_t>(morvex::InputKind::PadButton) && field.input_id == button) {
            return true;
        }
    }
    return false;
}

// Returns the scanned input as the same 64-bit word the menu host's binding calls use.
uint64_t take_scanned_input() { return morvex::get_scanned_input().to_word(); }

} // namespace

void install_ui() {
    morvexui::UiHost host;
    host.get_window = get_window;
    host.get_asset_path = get_asset_path;
    host.get_background_input_mode = background_input_mode;
    host.get_debug_mode_enabled = get_debug_mode_enabled;
    host.menu_button_matches = menu_button_matches;
    host.all_input_disabled = morvex::all_input_disabled;
    host.take_scanned_input = take_scanned_input;
    host.set_cursor_visible = morvexui::set_cursor_visible;
    morvexui::set_ui_host(host);
    // The menu host is made here, after the UI host, so its input and warp tables are built at
    // this point.
    morvexui::set_menu_host(make_menu_host());
    morvexui::set_ui_menus(morvexui::document_menus());
    // Every settings change marks the UI's settings variables dirty.
    set_settings_change_listener(morvexui::mark_settings_variable_dirty);

    UiInputHooks hooks;
    hooks.queue_event = morvexui::queue_event;
    hooks.is_context_capturing_input = morvexui::is_context_capturing_input;
    hooks.activate_mouse = morvexui::activate_mouse;
    hooks.toggle_fullscreen = morvexui::toggle_fullscreen;
    hooks.open_quit_game_prompt = open_quit_game_prompt;
    hooks.get_scanned_input_index = morvex::get_scanned_input_index;
    hooks.cancel_scanning_input = morvex::cancel_scanning_input;
    hooks.drop_files = morvexui::drop_files;
    hooks.process_game_started = morvexui::process_game_started;
    set_ui_input_hooks(hooks);
    morvexui::register_mod_menu_elements();

    morvexui::register_ui_exports();
}

} // namespace pellnor
