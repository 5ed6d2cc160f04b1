/*
 * Renders one mod-list row and the animated gap that can open before it. ModEntryView lays out a
 * 120 by 120 thumbnail beside a clipped name and short description, and swaps colours through
 * styles tied to the checked, hover and focus states. While the view is focused, it recolours its
 * focus style on every update event and queues the next one, so the pulse keeps running until
 * focus goes. ModEntryButton wraps one view, turns focus, hover and drag events into those states,
 * and passes focus and drag to the menu's callbacks tagged with its row index. ModEntrySpacer
 * moves its height toward a target on successive update events, scaling each step by the time that
 * has passed.
 */
#include "mod_entry.h"

#include "morvexui/ui_color.h"
#include "morvexui/ui_context.h"

#include "tessavarine/timers.h"

#include <algorithm>
#include <cmath>

namespace morvexui {

namespace {

constexpr Color row_colour{242, 242, 242, 12};
constexpr Color text_colour{242, 242, 242, 255};
// dp per second of a spacer opening or closing.
constexpr float spacer_speed = 1000.0f;
constexpr float spacer_snap_distance = 0.01f;
// The focused row's border pulses with this period.
constexpr uint32_t focus_pulse_ms = 750;

int64_t now_nanoseconds() { return tessavarine::time_since_start().count(); }

} // namespace

// Subscribing to Events::Update is what lets process_event drive the focus pulse.
ModEntryView::ModEntryView(Element* parent) : Element(parent, Events::Update, "div", false) {
    set_display(Display::Flex);
    set_flex_direction(FlexDirection::Row);
    set_width(100, Unit::Percent);
    set_height_auto();
    set_padding(4);
    set_border_left_width(2);
    set_border_color(row_colour);
    set_background_color(row_colour);
    set_cursor(Cursor::Pointer);
    set_color(text_colour);

    checked_style.set_border_color({242, 242, 242, 160});
    checked_style.set_color({255, 255, 255, 255});
    checked_style.set_background_color({26, 24, 32, 255});
    hover_style.set_border_color({242, 242, 242, 64});
    checked_hover_style.set_border_color({242, 242, 242, 255});
    focus_style.set_border_color({23, 214, 232, 244});
    // The combined checked-and-hover style gives a selected row under the pointer its own border
    // colour, apart from either state alone.
    add_style(&checked_style, checked_state);
    add_style(&hover_style, hover_state);
    add_style(&checked_hover_style, {checked_state, hover_state});
    add_style(&focus_style, focus_state);

    const ContextId context = get_current_context();
    thumbnail_image = context.create_element<Image>(this, "");
    thumbnail_image->set_width(120);
    thumbnail_image->set_height(120);
    thumbnail_image->set_min_width(120);
    thumbnail_image->set_min_height(120);
    thumbnail_image->set_background_color({190, 184, 219, 25});

    body_container = context.create_element<Element>(this, 0u, "div", false);
    body_container->set_width_auto();
    body_container->set_margin_left(16);
    body_container->set_padding_top(8);
    body_container->set_padding_bottom(8);
    // A maximum height of 120 with hidden overflow clips a long description to the thumbnail's
    // height.
    body_container->set_max_height(120);
    body_container->set_overflow_y(Overflow::Hidden);

    name_label = context.create_element<Label>(body_container, LabelStyle::Large);
    description_label = context.create_element<Label>(body_container, LabelStyle::Normal);
    description_label->set_margin_top(4);
    description_label->set_color({204, 204, 204, 255});
}

void ModEntryView::set_mod_details(const morvex::mods::ModDetails& details) {
    name_label->set_text(details.display_name);
    description_label->set_text(details.short_description);
}

void ModEntryView::set_mod_thumbnail(const std::string& name) { thumbnail_image->set_src(name); }

void ModEntryView::set_mod_enabled(bool enabled) { set_opacity(enabled ? 1.0f : 0.5f); }

void ModEntryView::set_selected(bool selected) { set_style_enabled(checked_state, selected); }

void ModEntryView::set_focused(bool focused) { set_style_enabled(focus_state, focused); }

void ModEntryView::process_event(const Event& event) {
    // The update chain is re-queued only while the focus style is on, so losing focus ends the
    // pulse after one more update at most.
    if (event.type != EventType::Update || !is_style_enabled(focus_state)) return;
    // The colour comes from get_pulse_color with a 750 ms period, and it is reapplied through
    // apply_styles because the style object changed after it was added.
    focus_style.set_color(get_pulse_color(focus_pulse_ms));
    apply_styles();
    queue_update();
}

ModEntryButton::ModEntryButton(Element* parent, uint32_t mod_index)
    : Element(parent, Events::Click | Events::Focus | Events::Hover | Events::Drag, "div", false),
      mod_index(mod_index) {
    // The button, not the view, takes focus and drag events, so the view inside it needs only
    // Update events.
    set_drag(Drag::Drag);
    enable_focus();
    view = get_current_context().create_element<ModEntryView>(this);
}

void ModEntryButton::set_mod_selected_callback(std::function<void(uint32_t)> callback) {
    selected_callback = std::move(callback);
}

void ModEntryButton::set_mod_drag_callback(std::function<void(uint32_t, EventDrag)> callback) {
    drag_callback = std::move(callback);
}

void ModEntryButton::set_mod_details(const morvex::mods::ModDetails& details) { view->set_mod_details(details); }

void ModEntryButton::set_mod_thumbnail(const std::string& name) { view->set_mod_thumbnail(name); }

void ModEntryButton::set_mod_enabled(bool enabled) { view->set_mod_enabled(enabled); }

void ModEntryButton::set_selected(bool selected) { view->set_selected(selected); }

void ModEntryButton::set_focused(bool focused) {
    view->set_focused(focused);
    view->queue_update();
}

void ModEntryButton::process_event(const Event& event) {
    switch (event.type) {
    case EventType::Focus:
        // The selection callback runs on every focus event, whether focus is gained or lost,
        // before the focus style is updated.
        if (selected_callback) selected_callback(mod_index);
        set_focused(std::get<EventFocus>(event.variant).active);
        break;
    // The hover style lives on the view, so the button forwards the hover state to it.
    case EventType::Hover: view->set_style_enabled(hover_state, std::get<EventHover>(event.variant).active); break;
    case EventType::Drag:
        if (drag_callback) drag_callback(mod_index, std::get<EventDrag>(event.variant));
        break;
    default: break;
    }
}

ModEntrySpacer::ModEntrySpacer(Element* parent) : Element(parent, Events::Update, "div", false) { set_height(0); }

// Without animate, the height is set immediately. With animate, the clock is reset first, so the
// first step measures its time from now rather than from an old update. If the target is within
// 0.01 dp of the current height, it is snapped to at once.
void ModEntrySpacer::set_target_height(float height_dp, bool animate) {
    target_height = height_dp;
    if (animate) {
        last_update_time = now_nanoseconds();
        if (std::fabs(target_height - height) >= spacer_snap_distance) {
            queue_update();
            return;
        }
    }
    height = target_height;
    set_height(height);
}

void ModEntrySpacer::check_height_distance() {
    if (std::fabs(target_height - height) < spacer_snap_distance) {
        height = target_height;
        set_height(height);
    } else {
        queue_update();
    }
}

void ModEntrySpacer::process_event(const Event& event) {
    if (event.type != EventType::Update) return;
    const int64_t now = now_nanoseconds();
    // A negative interval is clamped to zero, so that frame makes no move.
    const float dt = std::max(0.0f, float(double(now - last_update_time) / 1e9));
    last_update_time = now;
    // Each step is capped at 1000 dp per second times dt and never passes the target. For example,
    // going from 0 to 50 with 16 ms frames gives steps of 16, 16, 16 and then 2.
    const float step = std::clamp(target_height - height, -spacer_speed * dt, spacer_speed * dt);
    height += step;
    set_height(height);
    // This snaps the height to the target once within 0.01 dp, or else queues the next update to
    // keep the animation going.
    check_height_distance();
}

} // namespace morvexui
