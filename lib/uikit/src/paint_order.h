#pragma once
// The order boxes are painted in. Each stacking context (the root, and every
// positioned box with a z-index other than auto) paints its own box, then its child
// contexts with negative z-index, then its boxes in normal flow in tree order, then
// its positioned boxes with z-index auto or 0 in tree order, then its child contexts
// with positive z-index (ties in tree order). Every step carries where its box is on
// screen and the clip it is drawn in, both taken along the containing-block chain: a
// box moves with and is clipped by the scrollers its containing blocks sit in, and no
// others. Hit testing walks the steps backwards.
#include "uikit/element.h"

#include <optional>
#include <vector>

namespace uikit {

struct PaintStep {
    enum class Kind : uint8_t {
        Box,     // background, borders and content
        Overlay, // what goes over the box's content in flow: scrollbars, the debugging outline
    };
    Kind kind = Kind::Box;
    Element* element = nullptr;
    Vector2f origin;           // the border box's top-left corner on screen
    std::optional<Rectf> clip; // the scrollers' clip the box is drawn in
    float opacity = 1.0f;      // the element's times its ancestors'
};

// The steps for a laid-out document (or any laid-out subtree root).
void paint_order(Element& root, std::vector<PaintStep>& out);

} // namespace uikit
