#pragma once
// The order children are painted in: boxes in normal flow first, then positioned
// boxes by z-index (ties in document order). Hit testing walks it backwards.
#include "uikit/element.h"

#include <algorithm>
#include <vector>

namespace uikit {

inline void paint_order(Element& e, std::vector<Element*>& out) {
    out.clear();
    const int n = e.child_count();
    bool any_positioned = false;
    for (int i = 0; i < n; ++i) {
        Element* c = e.child(i);
        const bool positioned = !c->is_text() && c->style_state().values.position != Position::Static;
        any_positioned |= positioned;
        if (!positioned) out.push_back(c);
    }
    if (!any_positioned) return;
    const size_t flow = out.size();
    for (int i = 0; i < n; ++i) {
        Element* c = e.child(i);
        if (!c->is_text() && c->style_state().values.position != Position::Static) out.push_back(c);
    }
    std::stable_sort(out.begin() + std::ptrdiff_t(flow), out.end(), [](Element* a, Element* b) {
        return a->style_state().values.z_index < b->style_state().values.z_index;
    });
}

} // namespace uikit
