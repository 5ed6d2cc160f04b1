/*
 * Implements a two-state switch. The element itself is the rounded track, and a child "floater"
 * element is the knob that slides between two left offsets. A click on an enabled toggle flips
 * checked, runs the checked callbacks and starts an animation. Each Update event then moves the
 * knob one time-scaled step toward floater_left_target() and queues another update until the knob
 * arrives. Colours come from style objects registered per state or state pair, which are switched
 * on and off on both track and knob as checked, hover, focus and disabled change.
 */
#include "morvexui/ui_slider.h"

#include "morvexui/ui_context.h"

#include "tessavarine/timers.h"

#include <cmath>

namespace morvexui {

namespace {

// The disabled colours repeat the first three components of the normal off and on colours and
// differ only in the fourth. The highlights serve as the hover and focus background.
constexpr Color off_colour{177, 76, 34, 255};
constexpr Color on_colour{34, 177, 76, 255};
constexpr Color off_highlight{206, 120, 68, 76};
constexpr Color on_highlight{68, 206, 120, 76};
constexpr Color off_disabled{177, 76, 34, 128};
constexpr Color on_disabled{34, 177, 76, 128};
// dp per second: the 74 dp of travel take 0.1 s at any frame rate.
constexpr float floater_speed = 740.0f;

// Returns nanoseconds on the timer library's since-start clock; the Update handler turns the
// difference between two readings into seconds.
int64_t now_nanoseconds() { return tessavarine::time_since_start().count(); }

} // namespace

Toggle::Toggle(Element* parent)
    : Element(parent, Events::Click | Events::Focus | Events::Hover | Events::Enable, "button", false) {
    enable_focus();
    set_width(162, Unit::Dp);
    set_height(72, Unit::Dp);
    set_border_radius(36, Unit::Dp);
    set_opacity(0.9f);
    set_cursor(Cursor::Pointer);
    set_border_width(2, Unit::Dp);
    set_border_color(off_colour);
    set_background_color({0, 0, 0, 0});

    checked_style.set_border_color(on_colour);
    hover_style.set_border_color(off_colour);
    hover_style.set_background_color(off_highlight);
    focus_style.set_border_color(off_colour);
    focus_style.set_background_color(off_highlight);
    checked_hover_style.set_border_color(on_colour);
    checked_hover_style.set_background_color(on_highlight);
    checked_focus_style.set_border_color(on_colour);
    checked_focus_style.set_background_color(on_highlight);
    disabled_style.set_border_color(off_disabled);
    checked_disabled_style.set_border_color(on_disabled);
    add_style(&checked_style, checked_state);
    add_style(&hover_style, hover_state);
    add_style(&focus_style, focus_state);
    // Combined states get their own styles, so a checked toggle under hover or focus shows the on
    // highlight rather than the off one.
    add_style(&checked_hover_style, {checked_state, hover_state});
    add_style(&checked_focus_style, {checked_state, focus_state});
    add_style(&disabled_style, disabled_state);
    add_style(&checked_disabled_style, {checked_state, disabled_state});

    floater = get_current_context().create_element<Element>(this, 0u, "div", false);
    floater->mark_as_part();
    floater->set_position(Position::Relative);
    floater->set_top(2, Unit::Dp);
    floater->set_width(80, Unit::Dp);
    floater->set_height(64, Unit::Dp);
    floater->set_border_radius(32, Unit::Dp);
    floater->set_background_color(off_colour);
    floater_checked_style.set_background_color(on_colour);
    floater_disabled_style.set_background_color(off_disabled);
    floater_checked_disabled_style.set_background_color(on_disabled);
    floater->add_style(&floater_checked_style, checked_state);
    floater->add_style(&floater_disabled_style, disabled_state);
    floater->add_style(&floater_checked_disabled_style, {checked_state, disabled_state});

    checked = false;
    // floater_left and the knob's left offset must start equal, here at 4 dp, because the
    // animation steps from floater_left rather than from the element's offset.
    floater_left = 4.0f;
    floater->set_left(4, Unit::Dp);
    set_style_enabled(checked_state, false);
    floater->set_style_enabled(checked_state, false);
}

// A programmatic change makes the knob jump straight to its target, and no checked callback runs.
void Toggle::set_checked(bool value) { set_checked_internal(value, false, false, false); }

void Toggle::add_checked_callback(std::function<void(bool)> callback) { checked_callbacks.push_back(std::move(callback)); }

void Toggle::set_checked_internal(bool value, bool animate, bool force, bool call_callbacks) {
    if (!force && value == checked) return;
    checked = value;
    // The knob keeps its current offset, and the clock is stamped now so the first Update measures
    // its step from this moment.
    if (animate) {
        last_update_time = now_nanoseconds();
        queue_update();
        floater->set_left(floater_left, Unit::Dp);
    } else {
        floater_left = floater_left_target();
        floater->set_left(floater_left, Unit::Dp);
    }
    if (call_callbacks) {
        for (const auto& callback : checked_callbacks) callback(value);
    }
    set_style_enabled(checked_state, value);
    floater->set_style_enabled(checked_state, value);
}

void Toggle::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Click:
        if (is_enabled()) set_checked_internal(!checked, true, false, true);
        break;
    case EventType::Focus: set_style_enabled(focus_state, std::get<EventFocus>(event.variant).active); break;
    case EventType::Hover: {
        // A disabled toggle shows no hover look, even while the pointer is over it.
        const bool hover = std::get<EventHover>(event.variant).active && is_enabled();
        set_style_enabled(hover_state, hover);
        floater->set_style_enabled(hover_state, hover);
        break;
    }
    case EventType::Enable: {
        const bool active = std::get<EventEnable>(event.variant).active;
        set_style_enabled(disabled_state, !active);
        floater->set_style_enabled(disabled_state, !active);
        set_cursor(active ? Cursor::Pointer : Cursor::None);
        set_focusable(active);
        break;
    }
    case EventType::Update: {
        const int64_t now = now_nanoseconds();
        // Example: a frame of 0.016 s gives a step of 740 × 0.016 = 11.84 dp. After six steps 2.96
        // dp of the 74 dp travel remain, which is within one step, so the seventh update snaps to
        // the target and stops queueing. A clock reading earlier than the stamp is clamped to zero
        // movement.
        float dt = float(double(now - last_update_time) / 1e9);
        if (dt < 0.0f) dt = 0.0f;
        last_update_time = now;
        const float target = floater_left_target();
        const float step = floater_speed * dt;
        const float distance = target - floater_left;
        floater_left = std::fabs(distance) <= step ? target : floater_left + (distance > 0 ? step : -step);
        if (std::fabs(target - floater_left) < 0.0001f) {
            floater_left = target;
        } else {
            queue_update();
        }
        floater->set_left(floater_left, Unit::Dp);
        break;
    }
    default: break;
    }
}

} // namespace morvexui
