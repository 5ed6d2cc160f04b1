#pragma once
// Triangle geometry for boxes and glyphs, in the 20-byte vertex format.
#include "uikit/types.h"

#include <array>
#include <vector>

namespace uikit {

struct Geometry {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    void clear() {
        vertices.clear();
        indices.clear();
    }
    bool empty() const { return indices.empty(); }

    // A solid or textured axis-aligned quad.
    void add_quad(Rectf rect, Colourb colour, Vector2f uv0 = {0, 0}, Vector2f uv1 = {1, 1});
};

// The parts of a box that drawing needs: border rectangle (pixels), per-side border
// widths and colours, per-corner radii (already clamped so opposite corners fit).
struct BoxShape {
    Rectf border_rect;
    std::array<float, 4> border_width{};
    std::array<Colourb, 4> border_colour{};
    std::array<float, 4> radius{};
};

// Scales the radii down uniformly when adjacent corners would overlap.
void fit_radii(BoxShape& shape);

// Background over the padding area (inside the borders, following the inner corner curves).
void add_background(Geometry& out, const BoxShape& shape, Colourb colour);
// The four borders, each side in its own colour; rounded corners split halfway.
void add_borders(Geometry& out, const BoxShape& shape);

} // namespace uikit
