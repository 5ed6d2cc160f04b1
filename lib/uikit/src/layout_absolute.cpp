// Absolutely positioned and fixed boxes: sized and placed against the padding box of
// their containing block (the viewport for fixed boxes) once that block is laid out.
#include "layout_internal.h"

#include <algorithm>

namespace uikit {
namespace {

// An inset in pixels, none when auto.
std::optional<float> inset(const Length& l, float base) {
    return l.is_auto() ? std::nullopt : std::optional<float>(l.resolve(base));
}

// Where a box of the given size starts along one axis of its containing block. With
// both insets set, the margins take up what the box leaves of the space between them:
// two auto margins share it (a negative share goes to the end margin alone unless
// share_negative), one auto margin takes it all, and with none the end inset gives
// way. With neither set the box starts at its static position.
float place_on_axis(float length, float size, std::optional<float> start, std::optional<float> end, bool auto_start,
                    bool auto_end, float& margin_start, float& margin_end, float static_start, bool share_negative) {
    if (start && end) {
        const float room =
            length - *start - *end - size - (auto_start ? 0.0f : margin_start) - (auto_end ? 0.0f : margin_end);
        if (auto_start && auto_end) {
            margin_start = share_negative ? room * 0.5f : std::max(0.0f, room * 0.5f);
            margin_end = room - margin_start;
        } else if (auto_start) {
            margin_start = room;
        } else if (auto_end) {
            margin_end = room;
        }
        return *start + margin_start;
    }
    if (start) return *start + margin_start;
    if (end) return length - *end - margin_end - size;
    return static_start + margin_start;
}

} // namespace

void LayoutEngine::queue_out_of_flow(Element& e) {
    // Measuring a box never places what it holds out of flow.
    if (measuring()) {
        ++skipped_out_of_flow_;
        return;
    }
    for (Element *p = e.parent(), *containing = containing_block(e); p && p != containing; p = p->parent())
        p->layout_state().escaped_pass = pass_;
    if (e.style_state().values.position == Position::Fixed)
        fixed_.push_back(&e);
    else if (!absolute_stack_.empty())
        absolute_stack_.back().push_back(&e);
}

void LayoutEngine::layout_absolute(Element& e, Element* containing, Vector2f cb) {
    const ComputedValues& v = e.style_state().values;
    Box probe;
    bool auto_l, auto_r, auto_t, auto_b;
    resolve_edges(e, cb.x, probe, auto_l, auto_r, auto_t, auto_b);
    const float edges_x = probe.padding[Left] + probe.padding[Right] + probe.border[Left] + probe.border[Right];
    const float edges_y = probe.padding[Top] + probe.padding[Bottom] + probe.border[Top] + probe.border[Bottom];
    const std::optional<float> l = inset(v.inset[Left], cb.x), r = inset(v.inset[Right], cb.x);
    const std::optional<float> t = inset(v.inset[Top], cb.y), b = inset(v.inset[Bottom], cb.y);

    // The parent's border box relative to the containing block's padding box (to the
    // viewport for a fixed box), and the static position the flow left. The box may be
    // placed again in one pass (its flow laid out again), so its offset is no input.
    Vector2f parent_in_cb;
    for (Element* p = e.parent(); p && p != containing; p = p->parent()) {
        parent_in_cb.x += p->layout_state().offset.x;
        parent_in_cb.y += p->layout_state().offset.y;
    }
    if (containing) {
        parent_in_cb.x -= containing->layout_state().box.border[Left];
        parent_in_cb.y -= containing->layout_state().box.border[Top];
    }
    const Vector2f static_position{parent_in_cb.x + e.layout_state().static_position.x,
                                   parent_in_cb.y + e.layout_state().static_position.y};

    // An auto width between two insets fills the space between them (auto margins are
    // 0 then); otherwise it shrinks to fit the room the set inset leaves, starting at
    // the static position when neither inset is set. An auto height between two insets
    // fills the space between them.
    Forced forced;
    std::optional<float> fit;
    if (v.width.is_auto()) {
        if (l && r) {
            const float room = cb.x - *l - *r - probe.margin[Left] - probe.margin[Right] - edges_x;
            forced.width = clamp_content(room, v.min_width, v.max_width, cb.x, v, edges_x) + edges_x;
        } else {
            const float start = l ? *l : r ? 0.0f : static_position.x;
            fit = std::max(0.0f, cb.x - start - r.value_or(0.0f));
        }
    }
    if (v.height.is_auto() && t && b) {
        const float room = cb.y - *t - *b - probe.margin[Top] - probe.margin[Bottom] - edges_y;
        forced.height = clamp_content(room, v.min_height, v.max_height, cb.y, v, edges_y) + edges_y;
    }
    layout_box(e, {cb.x, cb.y}, forced, fit);
    Box& box = e.layout_state().box;
    const Vector2f size = box.size(BoxArea::Border);

    const Vector2f in_cb{place_on_axis(cb.x, size.x, l, r, auto_l, auto_r, box.margin[Left], box.margin[Right],
                                       static_position.x, false),
                         place_on_axis(cb.y, size.y, t, b, auto_t, auto_b, box.margin[Top], box.margin[Bottom],
                                       static_position.y, true)};
    e.layout_state().offset = {in_cb.x - parent_in_cb.x, in_cb.y - parent_in_cb.y};
    e.layout_state().relative_shift = {};
}

} // namespace uikit
