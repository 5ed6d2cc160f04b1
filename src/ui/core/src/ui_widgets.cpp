/*
 * Builds the basic widgets on Element: a label with preset typography, a span, an image, a scroll
 * container, a text input and a radio group. Radio owns RadioOption children created through the
 * current context, and each option reports presses with its own index. Radio keeps selected_index,
 * turns the checked style on for the selected option and links neighbouring options for left and
 * right navigation. Navigation set on the Radio is passed on to the options at its edges, and
 * focus that lands on the Radio itself is handed to the selected option on the following update.
 */
#include "morvexui/ui_widgets.h"

#include "morvexui/ui_color.h"
#include "morvexui/ui_context.h"

namespace morvexui {

namespace {

// Only Small sets a text colour; the other styles keep whatever colour the label already has.
// Every style ends by setting the normal font style.
void apply_label_style(Element& label, LabelStyle style) {
    switch (style) {
    case LabelStyle::Small:
        label.set_color({185, 125, 242, 255});
        label.set_font_size(18, Unit::Dp);
        label.set_letter_spacing(2.52f, Unit::Dp);
        label.set_line_height(18, Unit::Dp);
        label.set_font_weight(400);
        break;
    case LabelStyle::Normal:
        label.set_font_size(20, Unit::Dp);
        label.set_letter_spacing(0, Unit::Dp);
        label.set_line_height(20, Unit::Dp);
        label.set_font_weight(400);
        break;
    case LabelStyle::Large:
        label.set_font_size(28, Unit::Dp);
        label.set_letter_spacing(3.08f, Unit::Dp);
        label.set_line_height(28, Unit::Dp);
        label.set_font_weight(700);
        break;
    case LabelStyle::Annotation:
        label.set_font_size(36, Unit::Dp);
        label.set_letter_spacing(2.52f, Unit::Dp);
        label.set_line_height(36, Unit::Dp);
        label.set_font_weight(700);
        break;
    }
    label.set_font_style(FontStyle::Normal);
}

} // namespace

Label::Label(Element* parent, LabelStyle style) : Element(parent, 0, "div", true) { apply_label_style(*this, style); }

Label::Label(Element* parent, const std::string& text, LabelStyle style) : Label(parent, style) {
    Element::set_text(text);
}

Span::Span(Element* parent) : Element(parent, 0, "span", true) { set_font_style(FontStyle::Normal); }

Span::Span(Element* parent, const std::string& text) : Span(parent) { Element::set_text(text); }

Image::Image(Element* parent, std::string_view src) : Element(parent, 0, "img", false) { set_src(src); }

// The container fills its parent on both axes, but only the chosen axis is capped at the parent's
// size and scrolls when content overflows it.
ScrollContainer::ScrollContainer(Element* parent, ScrollDirection direction) : Element(parent, 0, "div", false) {
    set_flex(1, 1, 100, Unit::Percent);
    set_width(100, Unit::Percent);
    set_height(100, Unit::Percent);
    switch (direction) {
    case ScrollDirection::Horizontal:
        set_max_width(100, Unit::Percent);
        set_overflow_x(Overflow::Auto);
        break;
    case ScrollDirection::Vertical:
        set_max_height(100, Unit::Percent);
        set_overflow_y(Overflow::Auto);
        break;
    }
}

TextInput::TextInput(Element* parent, bool text_visible)
    : Element(parent, Events::Focus | Events::Text, "input", false) {
    // Hiding the text makes this a password field. Navigation up and down and the tab order are
    // left to automatic resolution.
    if (!text_visible) set_attribute("type", "password");
    set_min_width(60, Unit::Dp);
    set_border_color({242, 242, 242, 255});
    set_border_bottom_width(1, Unit::Dp);
    set_padding_bottom(6, Unit::Dp);
    set_focusable(true);
    set_nav_auto(NavDirection::Up);
    set_nav_auto(NavDirection::Down);
    set_tab_index_auto();
}

// Stores the text and writes it to the value attribute; the text-changed callbacks are not run for
// this change.
void TextInput::set_text(std::string_view new_text) {
    text = std::string(new_text);
    set_attribute("value", text);
}

void TextInput::add_text_changed_callback(std::function<void(const std::string&)> callback) {
    text_changed_callbacks.push_back(std::move(callback));
}

void TextInput::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void TextInput::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        if (focus_callback) focus_callback(std::get<EventFocus>(event.variant).active);
        break;
    case EventType::Text:
        // The stored text is replaced first, then every callback receives it in the order the
        // callbacks were added.
        text = std::get<EventText>(event.variant).text;
        for (const auto& callback : text_changed_callbacks) callback(text);
        break;
    default: break;
    }
}

// The option carries its position in the radio. Update is in its event mask so it can drive the
// pulsing focus colour.
RadioOption::RadioOption(Element* parent, std::string_view text, uint32_t index)
    : Element(parent,
              Events::Click | Events::Focus | Events::Hover | Events::Enable | Events::Update | Events::MouseButton,
              "label", true),
      option_index(index) {
    enable_focus();
    Element::set_text(text);
    set_cursor(Cursor::Pointer);
    set_font_size(20, Unit::Dp);
    set_letter_spacing(2.8f, Unit::Dp);
    set_line_height(20, Unit::Dp);
    set_font_weight(400);
    set_font_style(FontStyle::Normal);
    set_border_color({242, 242, 242, 0});
    set_border_bottom_width(1, Unit::Dp);
    set_color({255, 255, 255, 153});
    set_padding_bottom(8, Unit::Dp);
    set_text_transform(TextTransform::Uppercase);
    set_height_auto();

    hover_style.set_color({255, 255, 255, 204});
    checked_style.set_color({255, 255, 255, 255});
    checked_style.set_border_color({242, 242, 242, 255});
    focus_style.set_border_color({23, 214, 232, 244});
    add_style(&hover_style, hover_state);
    add_style(&checked_style, checked_state);
    add_style(&focus_style, focus_state);
}

void RadioOption::set_pressed_callback(std::function<void(uint32_t)> callback) {
    pressed_callback = std::move(callback);
}

void RadioOption::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void RadioOption::set_selected_state(bool selected) { set_style_enabled(checked_state, selected); }

void RadioOption::process_event(const Event& event) {
    switch (event.type) {
    // Both a Click and a left-button press report the option. When both arrive, the second call
    // finds the index already selected and set_index_internal returns early, so the index
    // callbacks run once.
    case EventType::Click:
        if (pressed_callback) pressed_callback(option_index);
        break;
    case EventType::MouseButton: {
        const EventMouseButton& button = std::get<EventMouseButton>(event.variant);
        if (button.button == MouseButton::Left && button.pressed && pressed_callback) pressed_callback(option_index);
        break;
    }
    case EventType::Focus: {
        const bool active = std::get<EventFocus>(event.variant).active;
        set_style_enabled(focus_state, active);
        // Gaining focus starts an update loop. Each Update while the focus style is on recolours
        // it with get_pulse_color(750), reapplies styles and queues the next update. The loop
        // stops once focus is lost.
        if (active) queue_update();
        if (focus_callback) focus_callback(active);
        break;
    }
    case EventType::Hover: set_style_enabled(hover_state, std::get<EventHover>(event.variant).active); break;
    case EventType::Enable: set_style_enabled(disabled_state, !std::get<EventEnable>(event.variant).active); break;
    case EventType::Update:
        if (is_style_enabled(focus_state)) {
            focus_style.set_color(get_pulse_color(750));
            apply_styles();
            queue_update();
        }
        break;
    default: break;
    }
}

Radio::Radio(Element* parent)
    : Container(parent, FlexDirection::Row, JustifyContent::FlexStart, Events::Focus | Events::Update) {
    set_gap(24, Unit::Dp);
    set_align_items(AlignItems::FlexStart);
    enable_focus();
}

void Radio::add_option(std::string_view text) {
    // The new option's index is the option count before it is added, so indexes run 0, 1, 2 in the
    // order the options are added.
    const uint32_t index = uint32_t(options.size());
    RadioOption* option = get_current_context().create_element<RadioOption>(this, text, index);
    option->mark_as_part();
    option->set_pressed_callback([this](uint32_t pressed) { option_selected(pressed); });
    option->set_focus_callback([this](bool active) {
        if (focus_callback) focus_callback(active);
    });
    options.push_back(option);
    // With one option the bracketed test always yields 0, so this deselects and reselects option 0
    // and resets selected_index, whatever value it held before. Each later option is chained to
    // the previous one for left and right navigation.
    if (options.size() == 1) {
        options[selected_index < options.size() ? selected_index : 0]->set_selected_state(false);
        selected_index = 0;
        options[0]->set_selected_state(true);
    } else {
        RadioOption* previous = options[options.size() - 2];
        previous->set_nav(NavDirection::Right, option);
        option->set_nav(NavDirection::Left, previous);
    }
}

// Programmatic selection; no callbacks run.
void Radio::set_index(uint32_t index) { set_index_internal(index, false, false); }

void Radio::set_index_internal(uint32_t index, bool force, bool call_callbacks) {
    // An index past the options (or any index of an empty radio) selects nothing.
    if (index >= options.size()) return;
    // Without force, choosing the current index does nothing and runs no callback. The old option
    // is cleared before selected_index moves, so only the new option keeps the checked style.
    if (!force && index == selected_index) return;
    options[selected_index]->set_selected_state(false);
    selected_index = index;
    options[selected_index]->set_selected_state(true);
    if (call_callbacks) {
        for (const auto& callback : index_changed_callbacks) callback(index);
    }
}

void Radio::option_selected(uint32_t index) {
    if (index >= options.size()) return;
    // The pressed option takes focus even when it is already selected.
    options[index]->focus();
    set_index_internal(index, false, true);
}

void Radio::add_index_changed_callback(std::function<void(uint32_t)> callback) {
    index_changed_callbacks.push_back(std::move(callback));
}

void Radio::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

void Radio::set_input_value(const ElementValue& value) {
    // Integer and floating-point values are accepted, and other alternatives are ignored. An index
    // beyond the options is dropped by set_index_internal.
    if (const uint32_t* u = std::get_if<uint32_t>(&value)) {
        set_index(*u);
    } else if (const float* f = std::get_if<float>(&value)) {
        set_index(truncate_to_u32(*f));
    } else if (const double* d = std::get_if<double>(&value)) {
        set_index(truncate_to_u32(*d));
    }
}

template <typename F>
void Radio::forward_nav(NavDirection direction, F&& apply) {
    // Up and Down leave the row from any option, so every option gets the setting. Right and Left
    // apply only to the last and first option, because add_option already sets the inner left and
    // right links between neighbours. An empty radio forwards nothing.
    if (options.empty()) return;
    switch (direction) {
    case NavDirection::Up:
    case NavDirection::Down:
        for (RadioOption* option : options) apply(*option);
        break;
    case NavDirection::Right: apply(*options.back()); break;
    case NavDirection::Left: apply(*options.front()); break;
    }
}

void Radio::set_nav_auto(NavDirection direction) {
    // The Radio keeps its own navigation setting as well as passing it to its options.
    Style::set_nav_auto(direction);
    forward_nav(direction, [&](RadioOption& option) { option.set_nav_auto(direction); });
}

void Radio::set_nav_none(NavDirection direction) {
    Style::set_nav_none(direction);
    forward_nav(direction, [&](RadioOption& option) { option.set_nav_none(direction); });
}

void Radio::set_nav(NavDirection direction, Element* target) {
    Style::set_nav(direction, target);
    forward_nav(direction, [&](RadioOption& option) { option.set_nav(direction, target); });
}

void Radio::set_nav_manual(NavDirection direction, const std::string& target) {
    Style::set_nav_manual(direction, target);
    forward_nav(direction, [&](RadioOption& option) { option.set_nav_manual(direction, target); });
}

void Radio::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        if (!options.empty()) {
            const bool active = std::get<EventFocus>(event.variant).active;
            // Focus on the Radio itself is dropped and marked pending, and the next Update moves
            // it to the selected option. The focus callback is still told of the change.
            if (active) {
                blur();
                focus_forward_pending = true;
                queue_update();
            }
            if (focus_callback) focus_callback(active);
        }
        break;
    case EventType::Update:
        if (focus_forward_pending) {
            focus_forward_pending = false;
            if (selected_index < options.size()) options[selected_index]->focus();
        }
        break;
    default: break;
    }
}

} // namespace morvexui
