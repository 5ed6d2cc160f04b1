#include "paint_order.h"

#include "box_relations.h"

#include <algorithm>

namespace uikit {
namespace {

// Where a box is: on screen and, without any scrolling, in layout coordinates.
struct Frame {
    Element* element = nullptr; // null for the viewport
    Vector2f origin;
    Vector2f layout;
    std::optional<Rectf> clip;         // the box is drawn in this
    std::optional<Rectf> content_clip; // what it contains is drawn in this
    float opacity = 1.0f;
};

std::optional<Rectf> intersect(const std::optional<Rectf>& a, const Rectf& b) {
    if (!a) return b;
    const float x0 = std::max(a->x, b.x), y0 = std::max(a->y, b.y);
    const float x1 = std::min(a->right(), b.right()), y1 = std::min(a->bottom(), b.bottom());
    return Rectf{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

bool painted(Element& e) {
    if (!e.layout_state().laid_out) return false;
    return e.is_text() || e.style_state().values.display != Display::None;
}

// A scroll container clips its content to its client area.
Rectf client_rect(const Element& e, Vector2f origin) {
    const Vector2f padding = e.box().position(BoxArea::Padding);
    return {origin.x + padding.x, origin.y + padding.y, e.get_client_width(), e.get_client_height()};
}

void set_content_clip(Frame& f) {
    f.content_clip = f.clip;
    if (!f.element->is_text() && is_scroll_container(f.element->style_state().values))
        f.content_clip = intersect(f.clip, client_rect(*f.element, f.origin));
}

// A child's frame, from its parent's and from its containing block's (the nearest
// positioned ancestor's for an absolute box, the viewport's for a fixed one).
Frame child_frame(Element& c, const Frame& parent, const Frame& positioned, const Frame& viewport) {
    const Element::LayoutState& s = c.layout_state();
    const ComputedValues& v = c.style_state().values;
    Frame f;
    f.element = &c;
    f.layout = {parent.layout.x + s.offset.x, parent.layout.y + s.offset.y};
    const Frame& cb = v.position == Position::Fixed ? viewport : v.position == Position::Absolute ? positioned : parent;
    const Vector2f scroll = cb.element ? cb.element->layout_state().scroll : Vector2f{};
    f.origin = {cb.origin.x - scroll.x + f.layout.x - cb.layout.x, cb.origin.y - scroll.y + f.layout.y - cb.layout.y};
    f.clip = cb.content_clip;
    f.opacity = parent.opacity * v.opacity;
    set_content_clip(f);
    return f;
}

class Painter {
public:
    explicit Painter(std::vector<PaintStep>& out) : out_(out) {}

    void paint(Element& root) {
        if (!painted(root)) return;
        Frame f;
        f.element = &root;
        f.origin = f.layout = root.layout_state().offset;
        f.opacity = root.style_state().values.opacity;
        set_content_clip(f);
        paint_context(f);
    }

private:
    struct Layers {
        std::vector<Frame> negative, zero, positive;
    };

    void emit(PaintStep::Kind kind, const Frame& f) { out_.push_back({kind, f.element, f.origin, f.clip, f.opacity}); }

    static int z_of(const Frame& f) { return f.element->style_state().values.z_index; }

    // The positioned boxes a stacking context paints, found through every box that is
    // not a stacking context itself. containing is the frame of the nearest positioned
    // box on the way down.
    void collect(const Frame& parent, const Frame& containing, Layers& layers) {
        Element& e = *parent.element;
        for (int i = 0; i < e.child_count(); ++i) {
            Element& c = *e.child(i);
            if (c.is_text() || !painted(c)) continue;
            const Frame f = child_frame(c, parent, containing, viewport_);
            const ComputedValues& v = c.style_state().values;
            if (!is_positioned(v)) {
                collect(f, containing, layers);
            } else if (v.z_index_auto) {
                layers.zero.push_back(f);
                collect(f, f, layers);
            } else {
                (v.z_index < 0 ? layers.negative : v.z_index == 0 ? layers.zero : layers.positive).push_back(f);
            }
        }
    }

    void paint_context(const Frame& f) {
        emit(PaintStep::Kind::Box, f);
        Layers layers;
        collect(f, f, layers);
        auto by_z = [](const Frame& a, const Frame& b) { return z_of(a) < z_of(b); };
        std::stable_sort(layers.negative.begin(), layers.negative.end(), by_z);
        std::stable_sort(layers.positive.begin(), layers.positive.end(), by_z);
        for (const Frame& child : layers.negative) paint_context(child);
        paint_flow(f);
        for (const Frame& child : layers.zero) {
            if (child.element->style_state().values.z_index_auto) {
                // Painted as if it were a context, but its positioned descendants
                // belong to the enclosing one.
                emit(PaintStep::Kind::Box, child);
                paint_flow(child);
                emit(PaintStep::Kind::Overlay, child);
            } else {
                paint_context(child);
            }
        }
        for (const Frame& child : layers.positive) paint_context(child);
        emit(PaintStep::Kind::Overlay, f);
    }

    // The boxes in normal flow below a box, in tree order.
    void paint_flow(const Frame& parent) {
        Element& e = *parent.element;
        for (int i = 0; i < e.child_count(); ++i) {
            Element& c = *e.child(i);
            if (!painted(c) || (!c.is_text() && is_positioned(c.style_state().values))) continue;
            const Frame f = child_frame(c, parent, parent, viewport_);
            emit(PaintStep::Kind::Box, f);
            if (c.is_text()) continue;
            paint_flow(f);
            emit(PaintStep::Kind::Overlay, f);
        }
    }

    std::vector<PaintStep>& out_;
    const Frame viewport_;
};

} // namespace

void paint_order(Element& root, std::vector<PaintStep>& out) {
    out.clear();
    Painter(out).paint(root);
}

} // namespace uikit
