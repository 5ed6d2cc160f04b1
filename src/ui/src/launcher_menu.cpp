// The launcher: the program's first screen. It asks the runtime to check and
// store the chosen ROM, starts the game once a valid ROM is stored, opens the
// configuration menu on a tab, and quits.
#include "config_models.h"
#include "rom_messages.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_state.h"

#include "morvex/game_registry.h"
#include "morvex/rom_selection.h"
#include "morvex/start.h"
#include "tessavarine/runtime_state.h"

#include <cstdio>

namespace morvexui {

namespace {

using morvex::RomValidationError;

// Guarded by ui_state_mutex: the UI thread reads them through the data model,
// the main thread's dialog completion sets the flag.
bool kq_rom_valid = false;
ContextId launcher_context;
std::string version_string;
uikit::DataModelHandle model_handle;

void mark_rom_valid() {
    kq_rom_valid = true;
    model_handle.dirty_variable("kq_rom_valid");
}

// Main thread, once the dialog closed.
void rom_chosen(bool chosen, const std::filesystem::path& path) {
    if (!chosen) return;
    const RomValidationError result = morvex::select_rom(path, menu_host().game_id);
    if (result == RomValidationError::Good) {
        with_ui_state_closed_context(mark_rom_valid);
        return;
    }
    if (const char* text = rom_selection_message(result)) message_box(text);
}

void open_config_on(ConfigTab tab) {
    set_config_tab(tab);
    hide_all_contexts();
    show_context(get_config_context_id());
}

// RML handlers: the UI thread, under ui_state_mutex.
void on_select_rom(const std::string&, uikit::Event&) { select_rom(); }

void on_rom_selected(const std::string&, uikit::Event&) { mark_rom_valid(); }

void on_start_game(const std::string&, uikit::Event&) {
    // The stored ROM is what the game boots from: without a valid one the start
    // would only fail later, on the game-start thread.
    if (!kq_rom_valid) {
        std::fprintf(stderr, "[WARN] Start refused: no valid ROM is stored\n");
        return;
    }
    morvex::start_game(menu_host().game_id);
    hide_all_contexts();
}

void on_open_controls(const std::string&, uikit::Event&) { open_config_on(ConfigTab::Controls); }
void on_open_settings(const std::string&, uikit::Event&) { open_config_on(ConfigTab::General); }
void on_open_mods(const std::string&, uikit::Event&) { open_config_on(ConfigTab::Mods); }
void on_exit_game(const std::string&, uikit::Event&) { tessavarine::quit(); }

class LauncherMenu : public MenuController {
public:
    void load_document() override {
        const ContextId context = create_context(asset_path("launcher.rml"));
        std::lock_guard lock(ui_state_mutex());
        launcher_context = context;
    }

    void register_events(UiEventListenerInstancer& instancer) override {
        register_event(instancer, "select_rom", on_select_rom);
        register_event(instancer, "rom_selected", on_rom_selected);
        register_event(instancer, "start_game", on_start_game);
        register_event(instancer, "open_controls", on_open_controls);
        register_event(instancer, "open_settings", on_open_settings);
        register_event(instancer, "open_mods", on_open_mods);
        register_event(instancer, "exit_game", on_exit_game);
    }

    void make_bindings(uikit::Context* context) override {
        uikit::DataModelConstructor constructor =
            make_model_or_exit(context, "launcher_model", "Failed to make RmlUi data model for the launcher");
        std::lock_guard lock(ui_state_mutex());
        constructor.bind("kq_rom_valid", &kq_rom_valid);
        version_string = morvex::get_project_version().to_string();
        constructor.bind("version_number", &version_string);
        model_handle = constructor.get_model_handle();
    }

    ~LauncherMenu() override {
        // The model dies with the toolkit context; a late dialog answer must not mark it.
        std::lock_guard lock(ui_state_mutex());
        model_handle = {};
    }
};

} // namespace

std::unique_ptr<MenuController> create_launcher_menu() {
    const bool stored_rom_valid = morvex::is_rom_valid(menu_host().game_id);
    std::lock_guard lock(ui_state_mutex());
    kq_rom_valid = stored_rom_valid;
    return std::make_unique<LauncherMenu>();
}

ContextId get_launcher_context_id() {
    std::lock_guard lock(ui_state_mutex());
    return launcher_context;
}

void select_rom() {
    const MenuHost& host = menu_host();
    if (host.open_file_dialog != nullptr) host.open_file_dialog(rom_chosen);
}

} // namespace morvexui
