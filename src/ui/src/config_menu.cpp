// The configuration menu: its document, tabs, events, the closing sequence
// with the graphics prompt, and the quit prompt.
#include "config_models.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_prompt.h"
#include "morvexui/ui_state.h"

#include "tessavarine/runtime_state.h"
#include "uikit/document.h"
#include "uikit/form_controls.h"
#include "uikit/input.h"

#include <atomic>

namespace morvexui {

namespace {

// Written once while the document loads, read from any thread (also with
// another context open, so without the UI state's lock).
std::atomic<ContextId> config_context{ContextId{}};

// Saves first, when the host gives a save hook, then hides only the topmost layer: the sub-menu
// when it is shown, otherwise the menu itself. The launcher is shown again only if no game has
// started, its document exists (not no_context) and it is hidden.
void close_config_menu_impl() {
    const MenuHost& host = menu_host();
    if (host.save_config != nullptr) host.save_config();
    const UiMenus& menus = ui_menus();
    // A UiMenus record without the sub-menu getter counts as no sub-menu shown, so the menu
    // context is hidden instead.
    const bool sub_menu_shown = menus.get_config_sub_menu_context_id != nullptr &&
                                is_context_shown(menus.get_config_sub_menu_context_id());
    if (sub_menu_shown) {
        hide_context(menus.get_config_sub_menu_context_id());
    } else {
        hide_context(get_config_context_id());
    }
    const ContextId launcher = get_launcher_context_id();
    if (!tessavarine::is_game_started() && launcher != no_context && !is_context_shown(launcher)) {
        show_context(launcher);
    }
}

// Marks every graphics variable dirty, so the page reads the runtime's values again after an apply
// or a discard.
void mark_graphics_page_dirty() {
    with_ui_state_closed_context([] { config_models().graphics.dirty_all_variables(); });
}

// Reads whether the pending graphics options differ, under the lock with the caller's context
// closed. If they do not, the menu closes at once. Otherwise the prompt decides, and both answers
// end by closing the menu.
void close_config_menu() {
    bool changed = false;
    with_ui_state_closed_context([&] { changed = graphics_options_changed(); });
    if (!changed) {
        close_config_menu_impl();
        return;
    }
    open_choice_prompt(
        "Graphics options have changed", "Would you like to apply or discard the changes?", "Apply", "Discard",
        [] {
            // Apply and mark run as separate locked calls, so the lock is not held while
            // mark_graphics_page_dirty takes it.
            with_ui_state_closed_context(apply_graphics_config);
            mark_graphics_page_dirty();
            close_config_menu_impl();
        },
        [] {
            with_ui_state_closed_context(discard_graphics_options);
            mark_graphics_page_dirty();
            close_config_menu_impl();
        },
        ButtonVariant::Success, ButtonVariant::Error, true, "config__close-menu-button");
}

// Only called from handlers that already run under ui_state_mutex, so it touches the model
// directly.
void apply_options() {
    config_models().graphics.dirty_variable("options_changed");
    apply_graphics_config();
}

// RML handlers: the UI thread, under ui_state_mutex.
void on_apply_options(const std::string&, uikit::Event&) { apply_options(); }

void on_config_keydown(const std::string&, uikit::Event& event) {
    // Keys are ignored while a prompt is open, so the prompt's keys do not also act on the menu. F
    // applies the graphics options; Escape closes the menu, which may raise the graphics prompt.
    if (is_prompt_open() || event.type() != "keydown") return;
    switch (event.get_parameter("key_identifier", 0)) {
    case uikit::input::KI_F: apply_options(); break;
    case uikit::input::KI_ESCAPE: close_config_menu(); break;
    default: break;
    }
}

// Only a click on the backdrop itself closes; one on its children does not.
void on_close_config_menu_backdrop(const std::string&, uikit::Event& event) {
    if (event.phase() == uikit::EventPhase::Target) close_config_menu();
}

void on_close_config_menu(const std::string&, uikit::Event&) { close_config_menu(); }

void on_open_quit_game_prompt(const std::string&, uikit::Event&) { pellnor::open_quit_game_prompt(); }

// The device decides which bindings the controls page lists, so both the device flag and the input
// list are re-read.
void on_toggle_input_device(const std::string&, uikit::Event&) {
    toggle_input_device();
    config_models().controls.dirty_variable("input_device_is_keyboard");
    config_models().controls.dirty_variable("inputs");
}

// The debug page's events forward to its own functions in config_models.h.
void on_area_index_changed(const std::string&, uikit::Event& event) { debug_area_index_changed(event); }
void on_scene_index_changed(const std::string&, uikit::Event& event) { debug_scene_index_changed(event); }
void on_do_warp(const std::string&, uikit::Event&) { debug_do_warp(); }
void on_set_time(const std::string&, uikit::Event&) { debug_set_time(); }

// Keeps the tab buttons' downward navigation pointing into the page shown.
class ConfigTabsetListener : public uikit::EventListener {
public:
    // The mod tab's navigation comes from the mod menu. For every other tab, each button under the
    // tab set's "tabs" child gets nav-down "auto", so navigation finds the page shown. A missing
    // "tabs" child leaves the buttons unchanged.
    void process_event(uikit::Event& event) override {
        const int tab = event.get_parameter("tab_index", 0);
        if (tab == config_tab_to_index(ConfigTab::Mods)) {
            set_config_tabset_mod_nav();
            return;
        }
        uikit::Element* tabs = get_child_by_tag(event.current_element(), "tabs");
        if (tabs == nullptr) return;
        for (int i = 0; i < tabs->child_count(); ++i) tabs->child(i)->set_property("nav-down", "auto");
    }
};

class ConfigMenu : public MenuController {
public:
    // Resetting to a default ConfigModels drops every handle, so later dirty marks reach no model.
    ~ConfigMenu() override {
        // The models die with the toolkit context; nothing may mark them afterwards.
        std::lock_guard lock(ui_state_mutex());
        config_models() = {};
    }

    // The context is stored with release order, which pairs with the acquire loads elsewhere. The
    // listener is a member, so it lives as long as this controller. get_config_tabset takes and
    // releases the lock itself, before the lock here is taken.
    void load_document() override {
        const ContextId context = create_context(asset_path("config_menu.rml"));
        config_context.store(context, std::memory_order_release);
        if (uikit::ElementTabSet* tabset = get_config_tabset()) {
            std::lock_guard lock(ui_state_mutex());
            tabset->add_event_listener("tabchange", &tabset_listener);
        }
        // The mod list fills at the menu's first update.
        update_mod_list(false);
    }

    // Each name is the one the document's event attributes refer to.
    void register_events(UiEventListenerInstancer& instancer) override {
        register_event(instancer, "apply_options", on_apply_options);
        register_event(instancer, "config_keydown", on_config_keydown);
        register_event(instancer, "close_config_menu_backdrop", on_close_config_menu_backdrop);
        register_event(instancer, "close_config_menu", on_close_config_menu);
        register_event(instancer, "open_quit_game_prompt", on_open_quit_game_prompt);
        register_event(instancer, "toggle_input_device", on_toggle_input_device);
        register_event(instancer, "area_index_changed", on_area_index_changed);
        register_event(instancer, "scene_index_changed", on_scene_index_changed);
        register_event(instancer, "do_warp", on_do_warp);
        register_event(instancer, "set_time", on_set_time);
    }

    // Builders run in the order config_models.h lists. nav help comes first and resets the
    // controller flag and the row focus.
    void make_bindings(uikit::Context* context) override {
        make_nav_help_bindings(context);
        make_general_bindings(context);
        make_controls_bindings(context);
        make_graphics_bindings(context);
        make_sound_options_bindings(context);
        make_debug_bindings(context);
    }

private:
    ConfigTabsetListener tabset_listener;
};

// Looks an element of the menu's document up with the UI-state lock held and
// the caller's context closed.
uikit::Element* find_in_config_document(const char* id) {
    // Stays null before load_document has stored a context, or when the document or the id is
    // missing. The pointer is used after the lock is released.
    uikit::Element* found = nullptr;
    with_ui_state_closed_context([&] {
        const ContextId context = config_context.load(std::memory_order_acquire);
        if (context == no_context) return;
        if (uikit::Document* document = context.get_document()) found = document->get_element_by_id(id);
    });
    return found;
}

} // namespace

std::unique_ptr<MenuController> create_config_menu() { return std::make_unique<ConfigMenu>(); }

// Lock-free, so it may be called while another context is open.
ContextId get_config_context_id() { return config_context.load(std::memory_order_acquire); }

int config_tab_to_index(ConfigTab tab) {
    const int index = int(tab);
    // For example, ConfigTab(9) gives 0 (General).
    return index >= 0 && index <= 5 ? index : 0;
}

// Without a tab set in the document nothing changes.
void set_config_tab(ConfigTab tab) {
    with_ui_state_closed_context([&] {
        if (uikit::ElementTabSet* tabset = get_config_tabset()) tabset->set_active_tab(config_tab_to_index(tab));
    });
}

uikit::ElementTabSet* get_config_tabset() {
    // dynamic_cast yields null when the element exists but is not a tab set.
    return dynamic_cast<uikit::ElementTabSet*>(find_in_config_document("config_tabset"));
}

uikit::Element* get_mod_tab() { return find_in_config_document("tab_mods"); }

// Only direct children are searched, in order, so the first match wins.
uikit::Element* get_child_by_tag(uikit::Element* parent, const std::string& tag) {
    if (parent == nullptr) return nullptr;
    for (int i = 0; i < parent->child_count(); ++i) {
        if (parent->child(i)->tag() == tag) return parent->child(i);
    }
    return nullptr;
}

} // namespace morvexui

namespace pellnor {

void open_quit_game_prompt() {
    // Quit runs the runtime's quit, and Cancel has no callback, so it only closes the prompt.
    morvexui::open_choice_prompt("Are you sure you want to quit?", "Any progress since your last save will be lost.",
                                 "Quit", "Cancel", tessavarine::quit, {}, morvexui::ButtonVariant::Error,
                                 morvexui::ButtonVariant::Tertiary, true, "config__quit-game-button");
}

} // namespace pellnor
