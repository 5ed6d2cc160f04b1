/*
 * Builds the mod menu's detail panel as a column of three parts: a header bar with a 100 by 100
 * thumbnail beside the title and version labels, a vertically scrolling body with the authors and
 * description, and a footer bar holding the enable toggle, its note and the Configure button. The
 * constructor creates every child once, and later calls only change text, enabled states and
 * navigation links. set_mod_details fills the panel for one mod and decides which controls may be
 * used. setup_mod_navigation then links the footer controls back to the selected list row. Presses
 * reach the menu only through the two callbacks it installs, and are dropped while those callbacks
 * are unset.
 */
#include "mod_details_panel.h"

#include "morvexui/ui_context.h"

namespace morvexui {

namespace {

constexpr Color panel_colour{190, 184, 219, 25};
constexpr Color bar_colour{0, 0, 0, 89};
constexpr Color rule_colour{255, 255, 255, 25};
constexpr float rule_width = 1.1f;

} // namespace

// With an empty list the result is just "Authors:", with no trailing space.
std::string authors_text(const std::vector<std::string>& authors) {
    std::string text = "Authors:";
    for (size_t i = 0; i < authors.size(); ++i) text += (i == 0 ? " " : ", ") + authors[i];
    return text;
}

ModDetailsPanel::ModDetailsPanel(Element* parent) : Element(parent, 0u, "div", false) {
    // Every child is created in whatever context is current while the constructor runs, so the
    // panel has to be built with its menu's context current.
    const ContextId context = get_current_context();
    set_flex(1, 1, 200, Unit::Percent);
    set_height(100, Unit::Percent);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_background_color(panel_colour);

    header_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    // With zero grow and shrink, the header keeps its content height inside the column, whatever
    // space the column gains or loses.
    header_container->set_flex_grow(0);
    header_container->set_flex_shrink(0);
    header_container->set_padding(16);
    header_container->set_gap(16);
    header_container->set_background_color(bar_colour);
    header_container->set_border_bottom_width(rule_width);
    header_container->set_border_bottom_color(rule_colour);

    thumbnail_container =
        context.create_element<Container>(header_container, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    thumbnail_container->set_flex_grow(0);
    thumbnail_container->set_flex_shrink(0);
    thumbnail_image = context.create_element<Image>(thumbnail_container, "");
    thumbnail_image->set_width(100);
    thumbnail_image->set_height(100);
    thumbnail_image->set_background_color(panel_colour);

    header_details_container =
        context.create_element<Container>(header_container, FlexDirection::Column, JustifyContent::SpaceEvenly, 0u);
    // A basis of 100% with grow and shrink of 1 lets the details column take the rest of the
    // header row beside the fixed-size thumbnail.
    header_details_container->set_flex(1, 1);
    header_details_container->set_flex_basis(100, Unit::Percent);
    header_details_container->set_text_align(TextAlign::Left);
    title_label = context.create_element<Label>(header_details_container, LabelStyle::Annotation);
    version_label = context.create_element<Label>(header_details_container, LabelStyle::Large);

    body_container = context.create_element<ScrollContainer>(this, ScrollDirection::Vertical);
    body_container->set_text_align(TextAlign::Left);
    body_container->set_padding(16);
    authors_label = context.create_element<Label>(body_container, LabelStyle::Large);
    authors_label->set_margin_bottom(16);
    description_label = context.create_element<Label>(body_container, LabelStyle::Large);

    buttons_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceBetween, 0u);
    buttons_container->set_flex_grow(0);
    buttons_container->set_flex_shrink(0);
    buttons_container->set_padding(16);
    buttons_container->set_border_top_width(rule_width);
    buttons_container->set_border_top_color(rule_colour);
    buttons_container->set_background_color(bar_colour);

    enable_container =
        context.create_element<Container>(buttons_container, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    enable_container->set_align_items(AlignItems::Center);
    enable_container->set_gap(16);
    enable_toggle = context.create_element<Toggle>(enable_container);
    // The lambdas capture this, which stays valid because the toggle and button are children of
    // the panel. Each one forwards to a member that checks whether the menu's callback is set.
    enable_toggle->add_checked_callback([this](bool checked) { enable_toggle_checked(checked); });
    // Moving up from either footer control always goes to the #tab_mods element, however the left
    // and right links are set.
    enable_toggle->set_nav_manual(NavDirection::Up, "#tab_mods");
    enable_label =
        context.create_element<Label>(enable_container, "A currently enabled mod requires this mod", LabelStyle::Small);

    configure_button = context.create_element<Button>(buttons_container, "Configure", ButtonStyle::Secondary);
    configure_button->add_pressed_callback([this] { configure_button_pressed(); });
    configure_button->set_nav_manual(NavDirection::Up, "#tab_mods");

    // Left links stay unset until a row is selected and setup_mod_navigation runs.
    clear_mod_navigation();
}

// The details are copied, so get_mod_details stays valid after the caller's object is gone.
// mod_enabled is the toggle's checked state, and toggle_enabled is whether the user may change it.
// auto_enabled shows the note that another enabled mod requires this one.
void ModDetailsPanel::set_mod_details(const morvex::mods::ModDetails& details, const std::string& thumbnail,
                                      bool mod_enabled, bool toggle_enabled, bool auto_enabled,
                                      bool configure_enabled) {
    mod_details = details;
    thumbnail_image->set_src(thumbnail);
    title_label->set_text(details.display_name);
    version_label->set_text(details.version.to_string());
    authors_label->set_text(authors_text(details.authors));
    description_label->set_text(details.description);
    enable_toggle->set_checked(mod_enabled);
    enable_toggle->set_enabled(toggle_enabled);
    configure_button->set_enabled(configure_enabled);
    // Display::None takes the note out of the layout rather than only hiding it, so the footer row
    // closes up.
    enable_label->set_display(auto_enabled ? Display::Block : Display::None);
    // Right from the toggle leads to Configure only when Configure is enabled, so keyboard or pad
    // navigation never lands on a disabled button.
    if (configure_enabled) {
        enable_toggle->set_nav(NavDirection::Right, configure_button);
    } else {
        enable_toggle->set_nav_none(NavDirection::Right);
    }
}

void ModDetailsPanel::set_mod_toggled_callback(std::function<void(bool)> callback) {
    mod_toggled_callback = std::move(callback);
}

void ModDetailsPanel::set_mod_configure_pressed_callback(std::function<void()> callback) {
    mod_configure_pressed_callback = std::move(callback);
}

// This reads the toggle's enabled state, so it must run after set_mod_details for the same mod.
// For example, with the toggle disabled, Left from Configure skips the toggle and goes straight to
// the row.
void ModDetailsPanel::setup_mod_navigation(Element* entry) {
    enable_toggle->set_nav(NavDirection::Left, entry);
    if (enable_toggle->is_enabled()) {
        configure_button->set_nav(NavDirection::Left, enable_toggle);
    } else {
        configure_button->set_nav(NavDirection::Left, entry);
    }
}

void ModDetailsPanel::clear_mod_navigation() {
    enable_toggle->set_nav_none(NavDirection::Left);
    configure_button->set_nav_none(NavDirection::Left);
}

// Only the enabled state changes. The checked state and the existing navigation links stay as they
// were.
void ModDetailsPanel::disable_toggle() { enable_toggle->set_enabled(false); }

// While no callback is installed, a change of the toggle is ignored here, and the toggle's own
// checked state remains as it is.
void ModDetailsPanel::enable_toggle_checked(bool checked) {
    if (mod_toggled_callback) mod_toggled_callback(checked);
}

void ModDetailsPanel::configure_button_pressed() {
    if (mod_configure_pressed_callback) mod_configure_pressed_callback();
}

} // namespace morvexui
