#pragma once
// Focus order: the tab walk over "tab-index" and "focus", and directional moves over
// "nav-up/right/down/left" (auto: nearest element that way; none: blocked; "#id").
#include "uikit/types.h"

#include <functional>

namespace uikit {

class Element;

enum class CanFocus { Yes, No, NoAndNoChildren };

// Hidden elements and elements with "focus: none" shut their subtree out; otherwise an
// element takes tab focus when its "tab-index" is "auto".
CanFocus can_focus_element(Element* element);
// The first element of a subtree that takes focus, searching forward or backward.
Element* search_focus_subtree(Element* element, bool forward);
// The next (or previous) element in tab order after current, wrapping around the document.
Element* find_next_tab_element(Element* current, bool forward);
// The first element below root (root itself excluded) in tab order that takes
// focus and passes the test; null when none does. One walk over the subtree.
Element* find_in_tab_order(Element* root, const std::function<bool(Element*)>& test);

enum class NavDirection { Up, Right, Down, Left };
// The element a directional move from current goes to, or null when the move is
// blocked or finds nothing.
Element* find_navigation_target(Element* current, NavDirection direction);

} // namespace uikit
