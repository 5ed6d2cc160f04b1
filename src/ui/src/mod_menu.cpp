/*
 * Builds the mods page of the configuration menu: a scrolling list of mod rows separated by
 * spacers, a details panel, a footer of buttons, and a floating copy of a row that follows the
 * pointer while rows are dragged into a new load order. The global mod_menu lets free functions
 * reach the page from other contexts; they only set flags and queue an update, and the real
 * refresh runs in process_event. The constructor also loads the configuration sub-menu page in a
 * context of its own and publishes that context's id through an atomic. Selection, navigation
 * links and toggle state are recomputed from mod_details whenever the list changes.
 */
#include "mod_menu.h"

#include "mods_folder.h"

#include "morvexui/menu_host.h"
#include "morvexui/menus.h"
#include "morvexui/ui_context.h"
#include "morvexui/ui_custom_elements.h"
#include "morvexui/ui_host.h"
#include "morvexui/ui_state.h"

#include "morvex_mods/mod_system.h"
#include "tessavarine/runtime_state.h"
#include "uikit/document.h"
#include "uikit/form_controls.h"

#include <algorithm>
#include <atomic>

namespace morvexui {

// The newest ElementModMenu sets this pointer, and every free function below does nothing while it
// is null.
ModMenu* mod_menu = nullptr;
// Written once while the configuration menu's document loads, read from any
// thread (also with another context open, so without the UI state's lock).
std::atomic<ContextId> sub_menu_context{ContextId{}};

namespace {

constexpr Color bar_colour{0, 0, 0, 89};
// dp of the gap that opens where a dragged row would land.
constexpr float drop_gap_height = 128.0f;

// An auto-enabled mod can never be toggled; any other can be while it is runtime_toggleable or
// before the game starts.
bool toggle_allowed(const morvex::mods::ModDetails& details, bool auto_enabled) {
    if (auto_enabled) return false;
    return details.runtime_toggleable || !tessavarine::is_game_started();
}

} // namespace

// The binary search finds the first middle greater than y, which equals the number of rows whose
// middle is at or above y. With middles {10, 30, 50}: y=5 gives 0, y=30 gives 1, y=35 gives 2,
// y=60 gives 3. The result runs from 0 to n, matching the n+1 spacers.
uint32_t drag_target_gap(const std::vector<float>& middles, float y) {
    size_t low = 0;
    size_t high = middles.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (middles[middle] > y) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return uint32_t(low);
}

ModMenu::ModMenu(Element* parent) : Element(parent, 0u, "div", false) {
    const ContextId context = get_current_context();
    set_display(Display::Flex);
    set_flex(1, 1, 100, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_align_items(AlignItems::Center);
    set_justify_content(JustifyContent::FlexStart);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    // The list and the details give up height to the footer instead of pushing
    // it out of the page (flex items never shrink below their content otherwise).
    set_min_height(0);

    // In this row the list sits on the left and the details panel on the right.
    body_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    body_container->set_flex(1, 1, 100, Unit::Percent);
    body_container->set_width(100, Unit::Percent);
    body_container->set_height(100, Unit::Percent);
    body_container->set_min_height(0);
    list_container =
        context.create_element<Container>(body_container, FlexDirection::Column, JustifyContent::Center, 0u);
    list_container->set_display(Display::Block);
    list_container->set_flex_basis(100, Unit::Percent);
    list_container->set_align_items(AlignItems::Center);
    list_container->set_height(100, Unit::Percent);
    list_container->set_background_color(bar_colour);
    list_container->set_border_bottom_left_radius(16);
    list_scroll_container = context.create_element<ScrollContainer>(list_container, ScrollDirection::Vertical);
    mod_details_panel = context.create_element<ModDetailsPanel>(body_container);
    mod_details_panel->set_mod_toggled_callback([this](bool enabled) { mod_toggled(enabled); });
    mod_details_panel->set_mod_configure_pressed_callback([this] { mod_configure_requested(); });

    // This empty state replaces the body when there are no mods. Its blank divs on both sides,
    // with SpaceBetween, keep the label away from the edges.
    empty_mods_container =
        context.create_element<Container>(this, FlexDirection::Column, JustifyContent::SpaceBetween, 0u);
    empty_mods_container->set_flex(1, 1, 100, Unit::Percent);
    empty_mods_container->set_display(Display::None);
    context.create_element<Element>(empty_mods_container, 0u, "div", false);
    context.create_element<Label>(empty_mods_container, "You have no mods. Go get some!", LabelStyle::Annotation);
    context.create_element<Element>(empty_mods_container, 0u, "div", false);

    footer_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    footer_container->set_width(100, Unit::Percent);
    footer_container->set_align_items(AlignItems::Center);
    footer_container->set_background_color(bar_colour);
    footer_container->set_border_top_width(1.1f);
    footer_container->set_border_top_color({255, 255, 255, 25});
    footer_container->set_padding(20);
    footer_container->set_gap(20);
    footer_container->set_border_bottom_left_radius(16);
    footer_container->set_border_bottom_right_radius(16);
    install_mods_button = context.create_element<Button>(footer_container, "Install Mods", ButtonStyle::Primary);
    install_mods_button->add_pressed_callback([this] { open_install_dialog(); });
    // This growing div pushes the Refresh and folder buttons to the right end of the footer.
    Element* push_right = context.create_element<Element>(footer_container, 0u, "div", false);
    push_right->set_flex(1, 0);
    refresh_button = context.create_element<Button>(footer_container, "Refresh", ButtonStyle::Primary);
    refresh_button->add_pressed_callback([this] { refresh_mods(true); });
    // Up from the footer goes to the mods tab by default, and mod_selected points it at the
    // details panel when that has usable controls.
    refresh_button->set_nav_manual(NavDirection::Up, mod_tab_id);
    mods_folder_button = context.create_element<Button>(footer_container, "Open Mods Folder", ButtonStyle::Primary);
    mods_folder_button->add_pressed_callback([this] { open_mods_folder(); });
    mods_folder_button->set_nav_manual(NavDirection::Up, mod_tab_id);

    // This copy of a row is shown only while a row is dragged. It is positioned absolutely within
    // this menu and always looks selected.
    mod_entry_floating_view = context.create_element<ModEntryView>(this);
    mod_entry_floating_view->set_display(Display::None);
    mod_entry_floating_view->set_position(Position::Absolute);
    mod_entry_floating_view->set_selected(true);

    // The sub-menu is built last, after every element of this menu exists.
    build_config_sub_menu();
}

ModMenu::~ModMenu() {
    // The pointer is cleared only when it still points here, so destroying an older menu leaves a
    // newer one registered.
    if (mod_menu == this) mod_menu = nullptr;
}

// The page gets a context of its own, loaded while this menu's context is
// closed (a thread holds one context at a time).
void ModMenu::build_config_sub_menu() {
    const ContextId menu_context = try_close_current_context();
    const ContextId page_context = create_context(asset_path("config_sub_menu.rml"));
    // The release store pairs with the acquire load in get_config_sub_menu_context_id, and it is
    // published before the page loads.
    sub_menu_context.store(page_context, std::memory_order_release);
    page_context.open();
    // If the document or the element is missing, config_sub_menu keeps its earlier value.
    if (uikit::Document* document = page_context.get_document()) {
        if (auto* page = dynamic_cast<ElementConfigSubMenu*>(document->get_element_by_id("config_sub_menu"))) {
            config_sub_menu = page->get_config_sub_menu_element();
        }
    }
    page_context.close();
    // no_context means no context was open before, so none is reopened.
    if (menu_context != no_context) menu_context.open();
}

bool ModMenu::shown_enabled(const std::string& mod_id) {
    // An auto-enabled mod shows as enabled even when it was not enabled by hand.
    return morvex::mods::is_mod_enabled(mod_id) || morvex::mods::is_mod_auto_enabled(mod_id);
}

void ModMenu::refresh_mods(bool scan_mods) {
    // The thumbnails queued for the old list are released before the list is rebuilt.
    for (const std::string& name : loaded_thumbnails) release_image(name);
    if (scan_mods) morvex::mods::scan_mods();
    // Passing false skips the folder scan and only re-reads the details.
    mod_details = morvex::mods::get_all_mod_details(game_mod_id);
    create_mod_list();
}

void ModMenu::create_mod_list() {
    const ContextId context = get_current_context();
    list_scroll_container->clear_children();
    mod_entry_buttons.clear();
    mod_entry_spacers.clear();
    // Each button gets its index i and reports it back in its callbacks, so button i always stands
    // for mod_details[i].
    for (uint32_t i = 0; i < mod_details.size(); ++i) {
        const morvex::mods::ModDetails& details = mod_details[i];
        const std::string thumbnail = generate_thumbnail_src_for_mod(details.mod_id);
        const std::vector<char>& bytes = morvex::mods::get_mod_thumbnail(details.mod_id);
        // A mod with no thumbnail bytes queues no image and is not recorded for release.
        if (!bytes.empty()) {
            queue_image_from_bytes_file(thumbnail, bytes);
            loaded_thumbnails.insert(thumbnail);
        }
        // A spacer comes before every row, and with the trailing one there are n+1 spacers, so
        // spacer k is gap k of drag_target_gap.
        mod_entry_spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll_container));
        ModEntryButton* button = context.create_element<ModEntryButton>(list_scroll_container, i);
        button->set_mod_selected_callback([this](uint32_t index) { mod_selected(index); });
        button->set_mod_drag_callback([this](uint32_t index, EventDrag drag) { mod_dragged(index, drag); });
        button->set_mod_details(details);
        button->set_mod_thumbnail(thumbnail);
        button->set_mod_enabled(shown_enabled(details.mod_id));
        mod_entry_buttons.push_back(button);
    }
    if (!mod_entry_buttons.empty()) {
        mod_entry_buttons.front()->set_nav_manual(NavDirection::Up, mod_tab_id);
        // The last row and the Install button are linked both ways for Up and Down navigation.
        mod_entry_buttons.back()->set_nav(NavDirection::Down, install_mods_button);
        install_mods_button->set_nav(NavDirection::Up, mod_entry_buttons.back());
    } else {
        install_mods_button->set_nav_manual(NavDirection::Up, mod_tab_id);
    }
    if (uikit::ElementTabSet* tabset = get_config_tabset()) {
        bool mods_tab_active = false;
        // The active tab is read with the UI state context closed.
        with_ui_state_closed_context(
            [&] { mods_tab_active = tabset->get_active_tab() == config_tab_to_index(ConfigTab::Mods); });
        if (mods_tab_active) set_config_tabset_mod_nav();
    }
    mod_entry_spacers.push_back(context.create_element<ModEntrySpacer>(list_scroll_container));
    // The middles are only sized here; a drag's start fills them.
    mod_entry_middles.assign(mod_entry_buttons.size(), 0.0f);
    if (mod_details.empty()) {
        body_container->set_display(Display::None);
        empty_mods_container->set_display(Display::Flex);
        active_mod_index = -1;
    } else {
        body_container->set_display(Display::Flex);
        empty_mods_container->set_display(Display::None);
        // The index is reset first so that mod_selected(0) does not deselect a row of the new list
        // by a stale index.
        active_mod_index = -1;
        mod_selected(0);
    }
}

void ModMenu::mod_selected(uint32_t index) {
    if (active_mod_index >= 0 && size_t(active_mod_index) < mod_entry_buttons.size()) {
        mod_entry_buttons[active_mod_index]->set_selected(false);
    }
    // An out-of-range index clears the selection but leaves the panel showing the earlier mod.
    if (index >= mod_details.size() || index >= mod_entry_buttons.size()) {
        active_mod_index = -1;
        return;
    }
    active_mod_index = int32_t(index);
    const morvex::mods::ModDetails& details = mod_details[index];
    const std::string thumbnail = generate_thumbnail_src_for_mod(details.mod_id);
    const bool configurable = !morvex::mods::get_mod_config_schema(details.mod_id).options.empty();
    const bool auto_enabled = morvex::mods::is_mod_auto_enabled(details.mod_id);
    const bool toggle_enabled = toggle_allowed(details, auto_enabled);
    mod_details_panel->set_mod_details(details, thumbnail, shown_enabled(details.mod_id), toggle_enabled,
                                       auto_enabled, configurable);
    ModEntryButton* row = mod_entry_buttons[index];
    row->set_selected(true);
    mod_details_panel->setup_mod_navigation(row);
    // For a configurable mod, Up from the footer reaches Configure, and Right from the row prefers
    // the toggle when it can be used.
    if (configurable) {
        refresh_button->set_nav(NavDirection::Up, mod_details_panel->get_configure_button());
        mods_folder_button->set_nav(NavDirection::Up, mod_details_panel->get_configure_button());
        row->set_nav(NavDirection::Right, toggle_enabled ? static_cast<Element*>(mod_details_panel->get_enable_toggle())
                                                         : mod_details_panel->get_configure_button());
    } else if (toggle_enabled) {
        refresh_button->set_nav(NavDirection::Up, mod_details_panel->get_enable_toggle());
        mods_folder_button->set_nav(NavDirection::Up, mod_details_panel->get_enable_toggle());
        row->set_nav(NavDirection::Right, mod_details_panel->get_enable_toggle());
    } else {
        // With neither control usable, Up returns to the mods tab and the row has no Right target.
        refresh_button->set_nav_manual(NavDirection::Up, mod_tab_id);
        mods_folder_button->set_nav_manual(NavDirection::Up, mod_tab_id);
        row->set_nav_none(NavDirection::Right);
    }
}

void ModMenu::mod_toggled(bool enabled) {
    // With no selection a toggle is ignored.
    if (active_mod_index < 0) return;
    morvex::mods::enable_mod(mod_details[active_mod_index].mod_id, enabled);
    // Enabling one mod can switch on the dependencies it needs.
    for (size_t i = 0; i < mod_entry_buttons.size() && i < mod_details.size(); ++i) {
        mod_entry_buttons[i]->set_mod_enabled(shown_enabled(mod_details[i].mod_id));
    }
}

void ModMenu::mod_dragged(uint32_t index, EventDrag drag) {
    if (index >= mod_entry_buttons.size() || index >= mod_details.size()) return;
    ModEntryButton* row = mod_entry_buttons[index];
    switch (drag.phase) {
    case DragPhase::Start: {
        // The middles are measured while the dragged row is still laid out, so they describe the
        // list as it stood before the drag.
        for (size_t k = 0; k < mod_entry_buttons.size(); ++k) {
            mod_entry_middles[k] =
                mod_entry_buttons[k]->get_absolute_top() + mod_entry_buttons[k]->get_client_height() / 2.0f;
        }
        const float width = row->get_client_width();
        const float height = row->get_client_height();
        // Left is taken relative to this menu, the floating view's parent.
        const float left = row->get_absolute_left() - get_absolute_left();
        const float top = row->get_absolute_top() - height / 2.0f;
        row->set_display(Display::None);
        row->get_view()->set_focused(false);
        row->get_view()->queue_update();
        const morvex::mods::ModDetails& details = mod_details[index];
        mod_entry_floating_view->set_display(Display::Flex);
        mod_entry_floating_view->set_mod_details(details);
        mod_entry_floating_view->set_mod_thumbnail(generate_thumbnail_src_for_mod(details.mod_id));
        mod_entry_floating_view->set_mod_enabled(shown_enabled(details.mod_id));
        mod_entry_floating_view->set_left(left, Unit::Px);
        mod_entry_floating_view->set_top(top, Unit::Px);
        mod_entry_floating_view->set_width(width, Unit::Px);
        mod_entry_floating_view->set_height(height, Unit::Px);
        // The pointer and view start positions are kept so that each Move adds only the pointer's
        // travel to the view's start.
        drag_start_x = drag.x;
        drag_start_y = drag.y;
        drag_view_left = left;
        drag_view_top = top;
        mod_drag_target_index = index;
        // The gap opens at the row's own index, just above the hidden row. Dropping into gap index
        // or index+1 both give new_index index, so the order is unchanged.
        mod_entry_spacers[index]->set_target_height(drop_gap_height, false);
        break;
    }
    case DragPhase::Move: {
        const uint32_t target = drag_target_gap(mod_entry_middles, drag.y);
        mod_entry_floating_view->set_left(drag.x - drag_start_x + drag_view_left, Unit::Px);
        mod_entry_floating_view->set_top(drag.y - drag_start_y + drag_view_top, Unit::Px);
        // The gaps are resized only when the pointer crosses into another gap.
        if (target != mod_drag_target_index) {
            mod_entry_spacers[mod_drag_target_index]->set_target_height(0.0f, true);
            mod_entry_spacers[target]->set_target_height(drop_gap_height, true);
            mod_drag_target_index = target;
        }
        break;
    }
    case DragPhase::End: {
        row->set_display(Display::Block);
        row->set_selected(false);
        mod_entry_spacers[mod_drag_target_index]->set_target_height(0.0f, false);
        mod_entry_floating_view->set_display(Display::None);
        // The row left its place above the gap, so every later gap moved up by one.
        const uint32_t new_index = mod_drag_target_index > index ? mod_drag_target_index - 1 : mod_drag_target_index;
        // Dragging row 1 of four into gap 3 gives new_index 2, and dragging row 2 into gap 0 gives
        // 0.
        morvex::mods::set_mod_index(game_mod_id, mod_details[index].mod_id, new_index);
        mod_details = morvex::mods::get_all_mod_details(game_mod_id);
        // The row count is unchanged, so the existing buttons are rewritten in place, and button i
        // shows the reordered mod_details[i].
        for (size_t i = 0; i < mod_entry_buttons.size() && i < mod_details.size(); ++i) {
            ModEntryButton* button = mod_entry_buttons[i];
            button->set_mod_details(mod_details[i]);
            button->set_mod_thumbnail(generate_thumbnail_src_for_mod(mod_details[i].mod_id));
            button->set_mod_enabled(shown_enabled(mod_details[i].mod_id));
            button->set_selected(false);
        }
        if (new_index < mod_entry_buttons.size()) {
            mod_entry_buttons[new_index]->set_selected(true);
            active_mod_index = int32_t(new_index);
        }
        break;
    }
    case DragPhase::None: break;
    }
}

void ModMenu::process_event(const Event& event) {
    // Only Update events are handled.
    if (event.type != EventType::Update) return;
    if (refresh_pending) {
        // A refresh asked for by update_mod_list runs here, inside this menu's own update, and its
        // flags are cleared afterwards.
        refresh_mods(refresh_rescan);
        refresh_pending = false;
        refresh_rescan = false;
    }
    // A start that failed (a mod did not load) returns to the launcher with no
    // game running: installing and rescanning are possible again.
    const bool started = tessavarine::is_game_started();
    install_mods_button->set_enabled(!started);
    refresh_button->set_enabled(!started);
    if (active_mod_index >= 0 && size_t(active_mod_index) < mod_details.size()) {
        const morvex::mods::ModDetails& details = mod_details[active_mod_index];
        // The toggle is rechecked on every update, because starting the game changes
        // toggle_allowed.
        if (toggle_allowed(details, morvex::mods::is_mod_auto_enabled(details.mod_id))) {
            mod_details_panel->get_enable_toggle()->set_enabled(true);
        } else {
            mod_details_panel->disable_toggle();
        }
    }
}

void ModMenu::open_install_dialog() {
    const MenuHost& host = menu_host();
    // Without a file dialog from the host, the button does nothing.
    if (host.open_file_dialog_multiple == nullptr) return;
    host.open_file_dialog_multiple([](bool chosen, const std::list<std::filesystem::path>& paths) {
        if (!chosen) return;
        // drop_files runs with no context open, and the previous context is reopened afterwards.
        const ContextId previous = try_close_current_context();
        drop_files(paths);
        if (previous != no_context) previous.open();
    });
}

void ModMenu::open_mods_folder() { open_folder_in_file_manager(morvex::mods::get_mods_directory()); }

ElementModMenu::ElementModMenu(const std::string& tag) : uikit::Element(tag) {
    set_property("width", "100%");
    set_property("height", "100%");
    set_property("min-height", "0");
    // The shim wraps this uikit element so the ModMenu can be created as its child, and mod_menu
    // then points to this newest page.
    morvexui::Element shim(this);
    mod_menu = get_current_context().create_element<ModMenu>(&shim);
}

void update_mod_list(bool scan_mods) {
    if (mod_menu == nullptr) return;
    const ContextId context = get_config_context_id();
    // The context is opened only if it is not open yet, and closed only when this call opened it.
    const bool opened = context.open_if_not_already();
    mod_menu->refresh_pending = true;
    // Calls made before the next update overwrite each other, so the last scan_mods decides
    // whether that refresh rescans.
    mod_menu->refresh_rescan = scan_mods;
    mod_menu->queue_update();
    if (opened) context.close();
}

void process_game_started() {
    if (mod_menu == nullptr) return;
    const ContextId context = get_config_context_id();
    const bool opened = context.open_if_not_already();
    // The queued update makes process_event recheck the buttons and the toggle now that the game
    // runs.
    mod_menu->queue_update();
    if (opened) context.close();
}

void focus_mod_configure_button() {
    if (mod_menu != nullptr) mod_menu->get_details_panel()->get_configure_button()->focus();
}

void set_config_tabset_mod_nav() {
    if (mod_menu == nullptr) return;
    uikit::ElementTabSet* tabset = get_config_tabset();
    if (tabset == nullptr) return;
    const std::vector<ModEntryButton*>& rows = mod_menu->get_mod_entry_buttons();
    // Every tab's nav-down targets the first row by its id selector, or "auto" when the list is
    // empty.
    const std::string target = rows.empty() ? std::string("auto") : "#" + rows.front()->get_id();
    with_ui_state_closed_context([&] {
        uikit::Element* tabs = get_child_by_tag(tabset, "tabs");
        if (tabs == nullptr) return;
        for (int i = 0; i < tabs->child_count(); ++i) tabs->child(i)->set_property("nav-down", target);
    });
}

// The same string keys the queued image, the release in refresh_mods, and the thumbnail the rows
// and panel show.
std::string generate_thumbnail_src_for_mod(const std::string& mod_id) { return "?/mods/" + mod_id + "/thumb"; }

// The acquire load pairs with the release store in build_config_sub_menu.
ContextId get_config_sub_menu_context_id() { return sub_menu_context.load(std::memory_order_acquire); }

void register_mod_menu_elements() {
    add_custom_element("morvex-mod-menu", std::make_unique<uikit::GenericElementInstancer<ElementModMenu>>());
    add_custom_element("morvex-config-sub-menu",
                       std::make_unique<uikit::GenericElementInstancer<ElementConfigSubMenu>>());
}

} // namespace morvexui
