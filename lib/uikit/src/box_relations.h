#pragma once
// Which box an element is positioned and scrolled against. Layout, drawing, hit
// testing and scrolling all follow the same containing blocks: a box moves with the
// scrolling and inside the clip of the boxes on its containing-block chain only.
#include "uikit/element.h"

namespace uikit {

inline bool is_positioned(const ComputedValues& v) { return v.position != Position::Static; }

inline bool is_scroll_container(const ComputedValues& v) {
    return v.overflow_x != Overflow::Visible || v.overflow_y != Overflow::Visible;
}

// The parent for boxes in flow; the nearest positioned ancestor (or the root) for
// absolutely positioned boxes; none, meaning the viewport, for fixed boxes and the root.
inline Element* containing_block(const Element& e) {
    Element* parent = e.parent();
    if (!parent || e.is_text()) return parent;
    const Position position = e.style_state().values.position;
    if (position == Position::Fixed) return nullptr;
    if (position != Position::Absolute) return parent;
    while (parent->parent() && !is_positioned(parent->style_state().values)) parent = parent->parent();
    return parent;
}

} // namespace uikit
