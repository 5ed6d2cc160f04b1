#include "uikit/navigation.h"

#include "uikit/document.h"
#include "uikit/element.h"

#include <cmath>
#include <limits>
#include <vector>

namespace uikit {

CanFocus can_focus_element(Element* e) {
    if (!e) return CanFocus::NoAndNoChildren;
    if (e->is_text()) return CanFocus::NoAndNoChildren;
    const ComputedValues& v = e->computed();
    if (v.display == Display::None || v.visibility != Visibility::Visible || v.focus == Focus::None)
        return CanFocus::NoAndNoChildren;
    return v.tab_index == TabIndex::Auto ? CanFocus::Yes : CanFocus::No;
}

namespace {

// The first element of root's subtree in tab order (root itself a candidate
// only when with_root) that takes focus and passes the test: an element comes
// before its children, children in order (or in reverse), and the subtrees of
// elements that shut focus out are passed over. Each element is looked at once
// and the walk keeps its own stack, so a search costs time in proportion to the
// tree's size and no host stack however deep the tree is.
template <typename Test>
Element* first_in_tab_order(Element* root, bool with_root, bool forward, const Test& test) {
    if (!root) return nullptr;
    struct Next {
        Element* parent;
        int index; // of the next child to visit, counted from the end when going backward
    };
    std::vector<Next> stack;
    Element* e = with_root ? root : nullptr;
    if (!with_root) stack.push_back({root, 0});
    while (true) {
        if (e) {
            const CanFocus answer = can_focus_element(e);
            if (answer == CanFocus::Yes && test(e)) return e;
            if (answer != CanFocus::NoAndNoChildren && e->child_count() > 0) stack.push_back({e, 0});
        }
        while (!stack.empty() && stack.back().index >= stack.back().parent->child_count()) stack.pop_back();
        if (stack.empty()) return nullptr;
        Next& next = stack.back();
        const int k = next.index++;
        e = next.parent->child(forward ? k : next.parent->child_count() - 1 - k);
    }
}

bool any_element(Element*) { return true; }

} // namespace

Element* search_focus_subtree(Element* e, bool forward) { return first_in_tab_order(e, true, forward, any_element); }

Element* find_in_tab_order(Element* root, const std::function<bool(Element*)>& test) {
    return first_in_tab_order(root, false, true, test);
}

Element* find_next_tab_element(Element* current, bool forward) {
    if (!current) return nullptr;
    Document* document = current->owner_document();
    if (forward) {
        for (int k = 0; k < current->child_count(); ++k)
            if (Element* found = search_focus_subtree(current->child(k), true)) return found;
    }
    if (current != document) {
        Element* child = current;
        for (Element* parent = current->parent(); parent; child = parent, parent = parent->parent()) {
            const int n = parent->child_count();
            bool passed = false;
            for (int k = 0; k < n; ++k) {
                Element* c = parent->child(forward ? k : n - 1 - k);
                if (passed) {
                    if (Element* found = search_focus_subtree(c, forward)) return found;
                } else if (c == child) {
                    passed = true;
                }
            }
        }
        if (document && can_focus_element(document) == CanFocus::Yes) return document;
    }
    if (!document) return nullptr;
    const int n = document->child_count();
    for (int k = 0; k < n; ++k) {
        if (Element* found = search_focus_subtree(document->child(forward ? k : n - 1 - k), forward)) return found;
    }
    return nullptr;
}

namespace {

// Every element of the subtree that takes focus, in tab order.
void collect_focusable(Element* e, std::vector<Element*>& out) {
    first_in_tab_order(e, true, true, [&](Element* focusable) {
        out.push_back(focusable);
        return false;
    });
}

struct Box2 {
    float x0, y0, x1, y1;
};

Box2 screen_box(Element* e) {
    const Vector2f p = e->get_absolute_offset(BoxArea::Border);
    const Vector2f s = e->box().size(BoxArea::Border);
    return {p.x, p.y, p.x + s.x, p.y + s.y};
}

} // namespace

Element* find_navigation_target(Element* current, NavDirection direction) {
    if (!current || !current->owner_document()) return nullptr;
    static const PropertyId ids[4] = {PropertyId::NavUp, PropertyId::NavRight, PropertyId::NavDown,
                                      PropertyId::NavLeft};
    const Property& p = current->get_property(ids[int(direction)]);
    if (p.unit == Unit::String) {
        const std::string& target = p.string;
        Element* found = current->owner_document()->get_element_by_id(
            target.size() > 1 && target[0] == '#' ? target.substr(1) : target);
        return found;
    }
    if (p.unit != Unit::Keyword || p.keyword != int(Nav::Auto)) return nullptr;

    // Nearest focusable element whose box lies that way: distance along the move plus
    // a heavier penalty for sideways offset, so aligned neighbours win.
    std::vector<Element*> candidates;
    collect_focusable(current->owner_document(), candidates);
    const Box2 from = screen_box(current);
    const float fcx = (from.x0 + from.x1) * 0.5f, fcy = (from.y0 + from.y1) * 0.5f;
    Element* best = nullptr;
    float best_score = std::numeric_limits<float>::max();
    for (Element* c : candidates) {
        if (c == current) continue;
        const Box2 to = screen_box(c);
        const float cx = (to.x0 + to.x1) * 0.5f, cy = (to.y0 + to.y1) * 0.5f;
        float along, across;
        switch (direction) {
        case NavDirection::Up:
            if (to.y1 > from.y0 + 0.5f && cy >= fcy) continue;
            along = std::max(0.0f, from.y0 - to.y1);
            across = std::max(0.0f, std::max(to.x0 - from.x1, from.x0 - to.x1));
            break;
        case NavDirection::Down:
            if (to.y0 < from.y1 - 0.5f && cy <= fcy) continue;
            along = std::max(0.0f, to.y0 - from.y1);
            across = std::max(0.0f, std::max(to.x0 - from.x1, from.x0 - to.x1));
            break;
        case NavDirection::Left:
            if (to.x1 > from.x0 + 0.5f && cx >= fcx) continue;
            along = std::max(0.0f, from.x0 - to.x1);
            across = std::max(0.0f, std::max(to.y0 - from.y1, from.y0 - to.y1));
            break;
        case NavDirection::Right:
        default:
            if (to.x0 < from.x1 - 0.5f && cx <= fcx) continue;
            along = std::max(0.0f, to.x0 - from.x1);
            across = std::max(0.0f, std::max(to.y0 - from.y1, from.y0 - to.y1));
            break;
        }
        const float centre_offset = (direction == NavDirection::Up || direction == NavDirection::Down)
                                        ? std::fabs(cx - fcx)
                                        : std::fabs(cy - fcy);
        const float score = along + across * 4.0f + centre_offset * 0.01f;
        if (score < best_score) {
            best_score = score;
            best = c;
        }
    }
    return best;
}

} // namespace uikit
