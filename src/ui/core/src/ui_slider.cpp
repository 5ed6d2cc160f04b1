/*
 * Builds a horizontal slider from a value label and a clickable track area holding a thin bar and
 * a round handle, and keeps a double value in step with both. Presses and drags on the area or
 * bar, and drags on the handle, map the pointer's x across the area's width into the min–max
 * range, while Left and Right navigation move by step_value. Each change goes through
 * set_value_internal, which snaps to the step, moves the handle and reformats the label. Only
 * user-driven changes run the value-changed callbacks, and a focused handle pulses by requeuing
 * updates.
 */
#include "morvexui/ui_slider.h"

#include "morvexui/ui_color.h"
#include "morvexui/ui_context.h"

#include <cmath>
#include <cstdio>

namespace morvexui {

// Subscribes to focus, enable, update and navigate events, then builds the parts in order: label,
// track area, bar inside it, handle inside the bar. The handle's left offset and the label text
// are set only after all parts exist, because both update helpers dereference them.
Slider::Slider(Element* parent, SliderType type)
    : Element(parent, Events::Focus | Events::Enable | Events::Update | Events::Navigate, "div", false),
      slider_type(type) {
    set_cursor(Cursor::Pointer);
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_text_align(TextAlign::Left);
    set_min_width(120, Unit::Dp);
    enable_focus();
    // Left and Right get no navigation target here, and process_event turns those directions into
    // value steps instead of focus moves.
    set_nav_none(NavDirection::Left);
    set_nav_none(NavDirection::Right);

    const ContextId context = get_current_context();
    // Created with "0" as a placeholder; update_label_text at the end of the constructor writes
    // the real text. Equal min and max widths of 60dp keep the label the same width whatever the
    // text is.
    value_label = context.create_element<Label>(this, "0", LabelStyle::Normal);
    value_label->mark_as_part();
    value_label->set_margin_right(20, Unit::Dp);
    value_label->set_min_width(60, Unit::Dp);
    value_label->set_max_width(60, Unit::Dp);

    // The area and the bar share these handlers, so a press on either one lands in
    // update_value_from_mouse, which measures against bar_area only.
    auto pressed = [this](float x, float y) { bar_pressed(x, y); };
    auto dragged = [this](float x, float y, DragPhase phase) { bar_dragged(x, y, phase); };

    bar_area = context.create_element<Clickable>(this, true);
    bar_area->mark_as_part();
    // Grow 1, shrink 0, basis auto: the track takes the row width left after the label.
    bar_area->set_flex(1, 0);
    bar_area->add_pressed_callback(pressed);
    bar_area->add_dragged_callback(dragged);

    bar = context.create_element<Clickable>(bar_area, true);
    bar->mark_as_part();
    bar->set_width(100, Unit::Percent);
    bar->set_height(2, Unit::Dp);
    bar->set_margin_top(8, Unit::Dp);
    bar->set_background_color({255, 255, 255, 50});
    bar->add_pressed_callback(pressed);
    bar->add_dragged_callback(dragged);

    circle = context.create_element<Clickable>(bar, true);
    circle->mark_as_part();
    // The handle is placed by a left percentage from update_circle_position. Margins of -8dp on
    // both sides, half its 16dp width, center it on that point. A top margin of -7dp puts its
    // center at -7 + 8 = 1dp, the middle of the 2dp bar.
    circle->set_position(Position::Relative);
    circle->set_width(16, Unit::Dp);
    circle->set_height(16, Unit::Dp);
    circle->set_margin_top(-7, Unit::Dp);
    circle->set_margin_right(-8, Unit::Dp);
    circle->set_margin_left(-8, Unit::Dp);
    circle->set_background_color({204, 204, 204, 255});
    circle->set_border_radius(8, Unit::Dp);
    // Pressing the handle only focuses the slider; it changes the value only when dragged.
    circle->add_pressed_callback([this](float, float) { focus(); });
    circle->add_dragged_callback([this](float x, float y, DragPhase phase) { circle_dragged(x, y, phase); });
    circle->set_cursor(Cursor::Pointer);

    // Snaps the starting value to the step grid before the first draw, e.g. step 5 and value 12
    // give 5 * llround(2.4) = 10.
    if (step_value != 0.0) value = step_value * double(std::llround(value / step_value));
    update_circle_position();
    update_label_text();
}

// Neither forced nor notifying: a value equal to the current one after snapping does nothing, and
// the value-changed callbacks are not run.
void Slider::set_value(double v) { set_value_internal(v, false, false); }

// Moves the handle only; the current value is not clamped into the new range and the label keeps
// its text.
void Slider::set_min_value(double v) {
    min_value = v;
    update_circle_position();
}

void Slider::set_max_value(double v) {
    max_value = v;
    update_circle_position();
}

// Takes effect on the next set. The current value is not re-snapped, and a step of 0 turns off
// snapping and makes do_step leave the value unchanged.
void Slider::set_step_value(double v) { step_value = v; }

void Slider::add_value_changed_callback(std::function<void(double)> callback) {
    value_changed_callbacks.push_back(std::move(callback));
}

void Slider::set_focus_callback(std::function<void(bool)> callback) { focus_callback = std::move(callback); }

// Only the uint32_t, float and double alternatives are read; any other alternative leaves the
// value as it was.
void Slider::set_input_value(const ElementValue& input) {
    if (const uint32_t* u = std::get_if<uint32_t>(&input)) {
        set_value(double(*u));
    } else if (const float* f = std::get_if<float>(&input)) {
        set_value(double(*f));
    } else if (const double* d = std::get_if<double>(&input)) {
        set_value(*d);
    }
}

// Snaps to the nearest multiple of step_value, e.g. step 0.5 and v 1.3 give round(2.6) = 3, so
// 1.5. force redraws even when the snapped value equals the current one, and callbacks receive the
// snapped value.
void Slider::set_value_internal(double v, bool force, bool call_callbacks) {
    if (step_value != 0.0) {
        // A quotient past the 64-bit range (or NaN) is kept as given rather than wrapped.
        const double steps = std::round(v / step_value);
        if (std::fabs(steps) < 9.2e18) v = step_value * double(int64_t(steps));
    }
    // Compares after snapping, so 1.3 and 1.6 with step 0.5 both count as 1.5.
    if (!force && v == value) return;
    value = v;
    update_circle_position();
    update_label_text();
    if (call_callbacks) {
        for (const auto& callback : value_changed_callbacks) callback(v);
    }
}

// Maps the value to a fraction of the range for the handle's left offset, e.g. min 0, max 200,
// value 50 give 0.25 and left 25%.
void Slider::update_circle_position() {
    const double range = max_value - min_value;
    // An empty or inverted range places the handle at the start instead of
    // dividing by zero.
    double f = range > 0.0 ? (value - min_value) / range : 0.0;
    // NaN fails both tests and becomes 0, anything above 1 becomes 1, and the next line clamps
    // negatives to 0.
    if (!(f <= 1.0)) f = f > 1.0 ? 1.0 : 0.0;
    if (f < 0.0) f = 0.0;
    circle->set_left(float(f * 100.0), Unit::Percent);
}

void Slider::update_label_text() {
    char text[32];
    // Values past the int range print clamped rather than undefined.
    const double clamped = std::fmax(std::fmin(value, 2147483647.0), -2147483648.0);
    // Truncates toward zero, so 42.9 prints as "42", or "42%" for a Percent slider; NaN prints as
    // 0.
    const int whole = std::isnan(value) ? 0 : int(clamped);
    switch (slider_type) {
    // Double sliders format the unclamped value with one decimal, e.g. 3.25 prints as "3.2" or
    // "3.3" depending on rounding of the binary value.
    case SliderType::Double: std::snprintf(text, sizeof(text), "%.1f", value); break;
    case SliderType::Percent: std::snprintf(text, sizeof(text), "%d%%", whole); break;
    default: std::snprintf(text, sizeof(text), "%d", whole); break;
    }
    value_label->set_text(text);
}

// Steps once and clamps to the range, e.g. value 95, step 10, max 100 give 105, which is clamped
// to 100. At a bound the result equals the current value, so no callbacks run.
void Slider::do_step(bool increase) {
    double v = value + (increase ? step_value : -step_value);
    if (v < min_value) {
        v = min_value;
    } else if (v > max_value) {
        v = max_value;
    }
    if (v != value) set_value_internal(v, false, true);
}

// Maps an absolute x to a value. With bar_area left at 100, width 200 and x 150, the fraction is
// 0.25, and min 0, max 100 give 25 before snapping. Points outside the bar clamp to its ends.
// Callbacks run, and the slider takes focus.
void Slider::update_value_from_mouse(float x) {
    const float width = bar_area->get_client_width();
    // A bar with no width yet (not laid out) maps every point to the start.
    float f = width > 0.0f ? (x - bar_area->get_absolute_left()) / width : 0.0f;
    f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    const double v = std::fma(double(f), max_value - min_value, min_value);
    set_value_internal(v, false, true);
    focus();
}

void Slider::bar_pressed(float x, float) { update_value_from_mouse(x); }

void Slider::bar_dragged(float x, float, DragPhase) { update_value_from_mouse(x); }

void Slider::circle_dragged(float x, float, DragPhase) { update_value_from_mouse(x); }

// Handles the four event kinds subscribed in the constructor; any other type is ignored.
void Slider::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus: {
        // Gaining focus turns on the handle's focus_state style and queues an update, which starts
        // the pulse loop in the Update case.
        const bool active = std::get<EventFocus>(event.variant).active;
        circle->set_style_enabled(focus_state, active);
        if (active) queue_update();
        if (focus_callback) focus_callback(active);
        break;
    }
    // Disabling greys the handle, drops the pointer cursor and removes the slider from focus
    // navigation; enabling restores all three.
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(event.variant).active;
        circle->set_enabled(active);
        set_cursor(active ? Cursor::Pointer : Cursor::None);
        set_focusable(active);
        circle->set_background_color(active ? Color{204, 204, 204, 255} : Color{102, 102, 102, 255});
        break;
    }
    // While enabled and focused, each update sets a pulsing colour and queues the next update, so
    // the loop runs until focus_state is cleared. The following update then sets the plain colour
    // and queues nothing.
    case EventType::Update:
        if (!is_enabled()) {
            circle->set_background_color({102, 102, 102, 255});
        } else if (circle->is_style_enabled(focus_state)) {
            circle->set_background_color(get_pulse_color(750));
            queue_update();
        } else {
            circle->set_background_color({204, 204, 204, 255});
        }
        break;
    // Right raises and Left lowers the value by one step; Up and Down are left alone.
    case EventType::Navigate:
        switch (std::get<EventNavigate>(event.variant).direction) {
        case NavDirection::Right: do_step(true); break;
        case NavDirection::Left: do_step(false); break;
        default: break;
        }
        break;
    default: break;
    }
}

} // namespace morvexui
