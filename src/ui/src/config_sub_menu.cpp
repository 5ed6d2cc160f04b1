/*
 * Builds a settings sub-page in code: a header with a Back button and a title, a vertical scroll
 * list of option rows, and a description label beside the list. Each row wraps a slider, text
 * input or radio, and reports value changes with its option id to its own callback. It also
 * reports hover and focus to the sub-menu, which shows the description of the row last hovered or
 * focused. add_option links rows for up and down navigation in the order they are added, starting
 * at the Back button. ElementConfigSubMenu is the document tag that holds the sub-menu.
 */
#include "config_sub_menu.h"

#include "morvexui/menus.h"
#include "morvexui/ui_context.h"
#include "morvexui/ui_state.h"

namespace morvexui {

// Hover events are enabled, so process_event receives them. The name label is created first, so it
// sits above the control in the column.
ConfigOptionElement::ConfigOptionElement(Element* parent) : Element(parent, Events::Hover, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Column);
    set_gap(16);
    set_height(100);
    name_label = get_current_context().create_element<Label>(this, LabelStyle::Large);
}

// Navigation is set on the row's focusable control, not on the row's div.
void ConfigOptionElement::set_nav_auto(NavDirection direction) { get_focus_element()->set_nav_auto(direction); }

void ConfigOptionElement::set_nav_none(NavDirection direction) { get_focus_element()->set_nav_none(direction); }

void ConfigOptionElement::set_nav(NavDirection direction, Element* target) {
    get_focus_element()->set_nav(direction, target);
}

void ConfigOptionElement::set_nav_manual(NavDirection direction, const std::string& target) {
    get_focus_element()->set_nav_manual(direction, target);
}

// The name is kept so the label can show it.
void ConfigOptionElement::set_name(std::string_view text) {
    name = text;
    name_label->set_text(name);
}

void ConfigOptionElement::set_hover_callback(std::function<void(ConfigOptionElement*, bool)> callback) {
    hover_callback = std::move(callback);
}

void ConfigOptionElement::set_focus_callback(std::function<void(const std::string&, bool)> callback) {
    focus_callback = std::move(callback);
}

// Only hover is handled; the callback gets the row and whether the pointer entered or left.
void ConfigOptionElement::process_event(const Event& event) {
    if (event.type == EventType::Hover && hover_callback) {
        hover_callback(this, std::get<EventHover>(event.variant).active);
    }
}

// Reports the row's option id with the new focus state.
void ConfigOptionElement::focus_changed(bool focused) {
    if (focus_callback) focus_callback(option_id, focused);
}

ConfigOptionSlider::ConfigOptionSlider(Element* parent, double value, double min_value, double max_value,
                                       double step_value, bool percent,
                                       std::function<void(const std::string&, double)> callback)
    : ConfigOptionElement(parent), callback(std::move(callback)) {
    // percent chooses the percent slider type, otherwise a plain double slider.
    slider = get_current_context().create_element<Slider>(this, percent ? SliderType::Percent : SliderType::Double);
    slider->set_max_width(380);
    slider->set_min_value(min_value);
    slider->set_max_value(max_value);
    slider->set_step_value(step_value);
    slider->set_value(value);
    // option_id is read when the value changes, not at construction, so the id add_option sets
    // later is the one reported. The lambdas capture this, and the slider is a child of this row.
    slider->add_value_changed_callback([this](double changed) {
        if (this->callback) this->callback(option_id, changed);
    });
    slider->set_focus_callback([this](bool focused) { focus_changed(focused); });
}

ConfigOptionTextInput::ConfigOptionTextInput(Element* parent, std::string_view value,
                                             std::function<void(const std::string&, const std::string&)> callback)
    : ConfigOptionElement(parent), callback(std::move(callback)) {
    text_input = get_current_context().create_element<TextInput>(this, true);
    text_input->set_max_width(400);
    text_input->set_text(value);
    // Each text change is reported with the row's current option id.
    text_input->add_text_changed_callback([this](const std::string& text) {
        if (this->callback) this->callback(option_id, text);
    });
    text_input->set_focus_callback([this](bool focused) { focus_changed(focused); });
}

ConfigOptionRadio::ConfigOptionRadio(Element* parent, uint32_t value, const std::vector<std::string>& options,
                                     std::function<void(const std::string&, uint32_t)> callback)
    : ConfigOptionElement(parent), callback(std::move(callback)) {
    radio = get_current_context().create_element<Radio>(this);
    radio->set_focus_callback([this](bool focused) { focus_changed(focused); });
    radio->add_index_changed_callback([this](uint32_t index) {
        if (this->callback) this->callback(option_id, index);
    });
    // Options are added before the index is set, so the index points at an existing option.
    for (const std::string& option : options) radio->add_option(option);
    radio->set_index(value);
}

// Fills its parent: flex column at full height, header row on top, body row below.
ConfigSubMenu::ConfigSubMenu(Element* parent) : Element(parent, 0u, "div", false) {
    const ContextId context = get_current_context();
    set_display(Display::Flex);
    set_flex(1, 1, 100, Unit::Percent);
    set_flex_direction(FlexDirection::Column);
    set_height(100, Unit::Percent);

    header_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::FlexStart, 0u);
    header_container->set_flex_grow(0);
    header_container->set_align_items(AlignItems::Center);
    header_container->set_padding(12);
    header_container->set_gap(24);
    back_button = context.create_element<Button>(header_container, "Back", ButtonStyle::Secondary);
    back_button->add_pressed_callback([this] { back_button_pressed(); });
    title_label = context.create_element<Label>(header_container, "Title", LabelStyle::Annotation);

    // Body row: the scrolling options column and the description label share the width, with the
    // label at least 800 wide.
    body_container = context.create_element<Container>(this, FlexDirection::Row, JustifyContent::SpaceEvenly, 0u);
    body_container->set_padding(32);
    config_container =
        context.create_element<Container>(body_container, FlexDirection::Column, JustifyContent::Center, 0u);
    config_container->set_display(Display::Block);
    config_container->set_flex_basis(100, Unit::Percent);
    config_container->set_align_items(AlignItems::Center);
    config_scroll_container = context.create_element<ScrollContainer>(config_container, ScrollDirection::Vertical);
    description_label = context.create_element<Label>(body_container, "", LabelStyle::Normal);
    description_label->set_min_width(800);
    description_label->set_padding_left(16);
    description_label->set_padding_right(16);

    // The Back button gets focus when the context opens, and it is also the top of the row
    // navigation chain.
    context.set_autofocus_element(back_button);
}

void ConfigSubMenu::enter(std::string_view title) { title_label->set_text(title); }

// description_option_element is reset along with the rows, so it cannot point at a removed row.
// The description text is cleared too.
void ConfigSubMenu::clear_options() {
    config_scroll_container->clear_children();
    config_option_elements.clear();
    description_option_element = nullptr;
    description_label->set_text("");
}

void ConfigSubMenu::add_slider_option(std::string_view id, std::string_view name, std::string_view description,
                                      double value, double min_value, double max_value, double step_value,
                                      bool percent, std::function<void(const std::string&, double)> callback) {
    add_option(get_current_context().create_element<ConfigOptionSlider>(
                   config_scroll_container, value, min_value, max_value, step_value, percent, std::move(callback)),
               id, name, description);
}

void ConfigSubMenu::add_text_option(std::string_view id, std::string_view name, std::string_view description,
                                    std::string_view value,
                                    std::function<void(const std::string&, const std::string&)> callback) {
    add_option(get_current_context().create_element<ConfigOptionTextInput>(config_scroll_container, value,
                                                                            std::move(callback)),
               id, name, description);
}

void ConfigSubMenu::add_radio_option(std::string_view id, std::string_view name, std::string_view description,
                                     uint32_t value, const std::vector<std::string>& options,
                                     std::function<void(const std::string&, uint32_t)> callback) {
    add_option(get_current_context().create_element<ConfigOptionRadio>(config_scroll_container, value, options,
                                                                        std::move(callback)),
               id, name, description);
}

void ConfigSubMenu::add_option(ConfigOptionElement* row, std::string_view id, std::string_view name,
                               std::string_view description) {
    // The id is set before the callbacks and navigation, so every later report carries it.
    row->set_option_id(id);
    row->set_name(name);
    row->set_description(description);
    row->set_hover_callback([this](ConfigOptionElement* hovered, bool active) {
        set_description_option_element(hovered, active);
    });
    // The focus callback ignores the reported id and uses the captured row.
    row->set_focus_callback([this, row](const std::string&, bool focused) {
        set_description_option_element(row, focused);
    });
    Element* focus = row->get_focus_element();
    // With rows A then B: Back down goes to A, A up goes to Back, A down goes to B, B up goes to
    // A. The last row's down link is never set here.
    if (config_option_elements.empty()) {
        back_button->set_nav(NavDirection::Down, focus);
        row->set_nav(NavDirection::Up, back_button);
    } else {
        ConfigOptionElement* previous = config_option_elements.back();
        previous->set_nav(NavDirection::Down, focus);
        row->set_nav(NavDirection::Up, previous->get_focus_element());
    }
    config_option_elements.push_back(row);
}

void ConfigSubMenu::set_description_option_element(ConfigOptionElement* row, bool active) {
    // An inactive report clears only the row currently described. After hover on A, then hover on
    // B, A leaving keeps B's description.
    if (active) {
        description_option_element = row;
    } else if (description_option_element == row) {
        description_option_element = nullptr;
    }
    description_label->set_text(description_option_element != nullptr ? description_option_element->get_description()
                                                                       : std::string());
}

// Back hides this sub-menu, shows the configuration menu again and puts the focus on the mod
// configure button.
void ConfigSubMenu::back_button_pressed() {
    hide_context(get_config_sub_menu_context_id());
    show_context(get_config_context_id());
    focus_mod_configure_button();
}

// The tag element is made a full-size flex box. The shim wraps this toolkit element so it can be
// the parent of the ConfigSubMenu.
ElementConfigSubMenu::ElementConfigSubMenu(const std::string& tag) : uikit::Element(tag) {
    uikit::Element::set_property("display", "flex");
    uikit::Element::set_property("width", "100%");
    uikit::Element::set_property("height", "100%");
    morvexui::Element shim(this);
    config_sub_menu = get_current_context().create_element<ConfigSubMenu>(&shim);
}

// Hides or shows the whole sub-menu through the tag's display property.
void ElementConfigSubMenu::set_display(bool shown) {
    uikit::Element::set_property("display", shown ? "block" : "none");
}

} // namespace morvexui
