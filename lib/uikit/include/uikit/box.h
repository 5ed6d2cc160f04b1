#pragma once
// The box of a laid-out element (border-box model, sides top/right/bottom/left).
#include "uikit/types.h"

#include <array>

namespace uikit {

enum class BoxArea { Margin, Border, Padding, Content };

struct Box {
    Vector2f content; // content width and height
    std::array<float, 4> padding{};
    std::array<float, 4> border{};
    std::array<float, 4> margin{};

    // Width/height of an area, including everything inside it.
    Vector2f size(BoxArea area = BoxArea::Border) const {
        Vector2f s = content;
        if (area == BoxArea::Content) return s;
        s.x += padding[Left] + padding[Right];
        s.y += padding[Top] + padding[Bottom];
        if (area == BoxArea::Padding) return s;
        s.x += border[Left] + border[Right];
        s.y += border[Top] + border[Bottom];
        if (area == BoxArea::Border) return s;
        s.x += margin[Left] + margin[Right];
        s.y += margin[Top] + margin[Bottom];
        return s;
    }
    // Offset of an area's top-left corner from the border box's top-left corner.
    Vector2f position(BoxArea area) const {
        switch (area) {
        case BoxArea::Margin: return {-margin[Left], -margin[Top]};
        case BoxArea::Border: return {0, 0};
        case BoxArea::Padding: return {border[Left], border[Top]};
        case BoxArea::Content: return {border[Left] + padding[Left], border[Top] + padding[Top]};
        }
        return {};
    }
};

} // namespace uikit
