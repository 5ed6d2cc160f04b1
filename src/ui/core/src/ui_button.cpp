/*
 * These are the button, clickable and container elements. Each constructor sets its events mask,
 * tag and base style. A Button also builds four state styles from its scheme colour and attaches
 * them to the hover, focus and disabled states. process_event routes the toolkit's events to the
 * registered callbacks, only while the element is enabled, and toggles the state styles. Buttons
 * and clickables share show_enabled_state, which changes the disabled style, cursor and
 * focusability when the enabled state flips.
 */
#include "morvexui/ui_button.h"

namespace morvexui {

namespace {

// Only Primary and Secondary set base; any other value returns false and leaves base unset.
bool scheme_colour(ButtonStyle style, Color& base) {
    switch (style) {
    case ButtonStyle::Primary: base = {185, 125, 242, 255}; return true;
    case ButtonStyle::Secondary: base = {23, 214, 232, 255}; return true;
    }
    return false;
}

// The colour is taken by value, so the caller's base stays unchanged for the next alpha.
Color with_alpha(Color c, uint8_t alpha) {
    c.a = alpha;
    return c;
}

// The shared reaction of buttons and clickables to their enabled state.
void show_enabled_state(Element& element, const Event& event) {
    const bool active = std::get<EventEnable>(event.variant).active;
    // The disabled style is on when active is false.
    element.set_style_enabled(disabled_state, !active);
    // A disabled element shows Cursor::None, so the enabled cursor must be set here again when it
    // turns back on.
    element.set_cursor(active ? Cursor::Pointer : Cursor::None);
    element.set_focusable(active);
}

} // namespace

Button::Button(Element* parent, const std::string& text, ButtonStyle style)
    : Element(parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", true), style(style) {
    enable_focus();
    set_text(text);
    set_display(Display::Block);
    set_padding(23, Unit::Dp);
    set_border_width(1.1f, Unit::Dp);
    set_border_radius(12, Unit::Dp);
    set_font_size(28, Unit::Dp);
    set_letter_spacing(3.08f, Unit::Dp);
    set_line_height(28, Unit::Dp);
    set_font_style(FontStyle::Normal);
    set_font_weight(700);
    set_cursor(Cursor::Pointer);
    set_color({204, 204, 204, 255});
    set_tab_index(TabIndex::Auto);

    // Only the text colour changes per state here; border and background come from the scheme
    // below.
    hover_style.set_color({242, 242, 242, 255});
    focus_style.set_color({242, 242, 242, 255});
    disabled_style.set_color({204, 204, 204, 128});
    hover_disabled_style.set_color({242, 242, 242, 128});

    Color base;
    // With no scheme colour the border and background colours stay unset, and only the text
    // colours change per state.
    if (scheme_colour(style, base)) {
        set_border_color(with_alpha(base, 204));
        set_background_color(with_alpha(base, 13));
        hover_style.set_border_color(with_alpha(base, 255));
        hover_style.set_background_color(with_alpha(base, 76));
        focus_style.set_border_color(with_alpha(base, 255));
        focus_style.set_background_color(with_alpha(base, 76));
        disabled_style.set_border_color(with_alpha(base, 51));
        disabled_style.set_background_color(with_alpha(base, 3));
        hover_disabled_style.set_border_color(with_alpha(base, 63));
        hover_disabled_style.set_background_color(with_alpha(base, 19));
    }

    // The styles are members passed by pointer, so they live exactly as long as the Button.
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    add_style(&disabled_style, disabled_state);
    // The combined style covers hover while disabled.
    add_style(&hover_disabled_style, {hover_state, disabled_state});
}

void Button::add_pressed_callback(std::function<void()> callback) { pressed_callbacks.push_back(std::move(callback)); }

void Button::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            // Callbacks run in the order they were added.
            for (const auto& callback : pressed_callbacks) callback();
        }
        break;
    case EventType::Focus: set_style_enabled(focus_state, std::get<EventFocus>(event.variant).active); break;
    case EventType::Hover:
        // Hover shows only while the button is enabled, so a disabled button keeps its disabled
        // look under the pointer.
        set_style_enabled(hover_state, std::get<EventHover>(event.variant).active && is_enabled());
        break;
    case EventType::Enable: show_enabled_state(*this, event); break;
    default: break;
    }
}

Clickable::Clickable(Element* parent, bool draggable)
    : Element(parent,
              Events::Click | Events::Hover | Events::Enable | Events::MouseButton | (draggable ? Events::Drag : 0u),
              "div", false) {
    set_cursor(Cursor::Pointer);
    // Drag::Drag is set only for draggable clickables.
    if (draggable) set_drag(Drag::Drag);
}

void Clickable::add_clicked_callback(std::function<void(float, float)> callback) {
    clicked_callbacks.push_back(std::move(callback));
}

void Clickable::add_pressed_callback(std::function<void(float, float)> callback) {
    pressed_callbacks.push_back(std::move(callback));
}

void Clickable::add_dragged_callback(std::function<void(float, float, DragPhase)> callback) {
    dragged_callbacks.push_back(std::move(callback));
}

void Clickable::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) {
            const EventClick& click = std::get<EventClick>(event.variant);
            for (const auto& callback : clicked_callbacks) callback(click.x, click.y);
        }
        break;
    case EventType::MouseButton:
        if (is_enabled()) {
            const EventMouseButton& button = std::get<EventMouseButton>(event.variant);
            // Only a left-button press runs the pressed callbacks; releases and other buttons are
            // ignored.
            if (button.pressed && button.button == MouseButton::Left) {
                for (const auto& callback : pressed_callbacks) callback(button.x, button.y);
            }
        }
        break;
    case EventType::Hover:
        set_style_enabled(hover_state, std::get<EventHover>(event.variant).active && is_enabled());
        break;
    case EventType::Enable: show_enabled_state(*this, event); break;
    case EventType::Drag:
        if (is_enabled()) {
            const EventDrag& drag = std::get<EventDrag>(event.variant);
            // Each callback receives the drag position and phase unchanged from the event.
            for (const auto& callback : dragged_callbacks) callback(drag.x, drag.y, drag.phase);
        }
        break;
    default: break;
    }
}

Container::Container(Element* parent, FlexDirection direction, JustifyContent justify, uint32_t events)
    : Element(parent, events, "div", false) {
    // Flex display is set first, so the direction and justification apply to a flex layout.
    set_display(Display::Flex);
    set_flex_direction(direction);
    set_justify_content(justify);
}

} // namespace morvexui
