/*
 * Turns a BoxShape into indexed triangles added to a Geometry: a quad, or a fan from the centre,
 * for the background, and one quad per contour segment for the borders. corner_points samples
 * rounded corners into an outer contour on the border rectangle and an inner one on the padding
 * rectangle. Both contours use segment counts taken from the outer radii, so their points pair up.
 * fit_radii scales the radii so adjacent corners fit along each side.
 */
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace uikit {
namespace {

constexpr float pi = 3.14159265358979f;

// Gives about one segment per 2 pixels of the larger radius, kept between 2 and 24. For example, r
// = 10 gives 5, r = 1 gives 2 and r = 60 gives 24. A zero or negative radius gives 0, so that
// corner is a single point.
int arc_segments(float rx, float ry) {
    const float r = std::max(rx, ry);
    if (r <= 0.0f) return 0;
    return std::clamp(int(std::ceil(r / 2.0f)), 2, 24);
}

// Corner centre and the angle at which its quarter arc starts (y down, clockwise order
// top-left, top-right, bottom-right, bottom-left).
struct CornerArc {
    Vector2f centre;
    float rx, ry;
    float start_angle;
};

// Radii of the inner (padding) edge of each corner.
std::array<Vector2f, 4> inner_radii(const BoxShape& s) {
    // Each inner radius is the outer radius less the border width on that axis, never below zero:
    // radius 8 with left width 3 and top width 5 gives (5, 3).
    const auto& w = s.border_width;
    const auto& r = s.radius;
    return {{
        {std::max(0.0f, r[TopLeft] - w[Left]), std::max(0.0f, r[TopLeft] - w[Top])},
        {std::max(0.0f, r[TopRight] - w[Right]), std::max(0.0f, r[TopRight] - w[Top])},
        {std::max(0.0f, r[BottomRight] - w[Right]), std::max(0.0f, r[BottomRight] - w[Bottom])},
        {std::max(0.0f, r[BottomLeft] - w[Left]), std::max(0.0f, r[BottomLeft] - w[Bottom])},
    }};
}

// Points of one contour, corner by corner, each corner with the same number of
// samples (n + 1) so outer and inner contours pair up point for point.
void corner_points(Rectf rect, const std::array<Vector2f, 4>& radii, const std::array<int, 4>& segments,
                   std::vector<Vector2f>& out) {
    const Vector2f centres[4] = {
        {rect.x + radii[TopLeft].x, rect.y + radii[TopLeft].y},
        {rect.right() - radii[TopRight].x, rect.y + radii[TopRight].y},
        {rect.right() - radii[BottomRight].x, rect.bottom() - radii[BottomRight].y},
        {rect.x + radii[BottomLeft].x, rect.bottom() - radii[BottomLeft].y},
    };
    // In y-down coordinates these start angles point left, up, right and down, so each quarter arc
    // runs clockwise on screen.
    const float start[4] = {pi, 1.5f * pi, 0.0f, 0.5f * pi};
    for (int c = 0; c < 4; ++c) {
        const int n = segments[size_t(c)];
        for (int i = 0; i <= n; ++i) {
            // With n = 0 the single sample sits at the start angle, which avoids dividing by zero.
            // With a zero radius every sample falls on the centre.
            const float a = start[c] + (n == 0 ? 0.0f : 0.5f * pi * float(i) / float(n));
            out.push_back(
                {centres[c].x + std::cos(a) * radii[size_t(c)].x, centres[c].y + std::sin(a) * radii[size_t(c)].y});
        }
    }
}

Rectf inner_rect(const BoxShape& s) {
    const Rectf& r = s.border_rect;
    return {r.x + s.border_width[Left], r.y + s.border_width[Top],
            std::max(0.0f, r.width - s.border_width[Left] - s.border_width[Right]),
            std::max(0.0f, r.height - s.border_width[Top] - s.border_width[Bottom])};
}

std::array<int, 4> segment_counts(const BoxShape& s) {
    std::array<int, 4> n;
    // The inner contour also takes its counts from the outer radii, which keeps both contours the
    // same length.
    for (int c = 0; c < 4; ++c) n[size_t(c)] = arc_segments(s.radius[size_t(c)], s.radius[size_t(c)]);
    return n;
}

uint32_t push(Geometry& g, Vector2f p, Colourb c) {
    g.vertices.push_back({p, c, {0, 0}});
    return uint32_t(g.vertices.size() - 1);
}

} // namespace

void Geometry::add_quad(Rectf r, Colourb colour, Vector2f uv0, Vector2f uv1) {
    const uint32_t base = uint32_t(vertices.size());
    vertices.push_back({{r.x, r.y}, colour, uv0});
    vertices.push_back({{r.right(), r.y}, colour, {uv1.x, uv0.y}});
    vertices.push_back({{r.right(), r.bottom()}, colour, uv1});
    vertices.push_back({{r.x, r.bottom()}, colour, {uv0.x, uv1.y}});
    // Two triangles over corners listed clockwise from top-left; base moves the indices past
    // vertices already held.
    indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void fit_radii(BoxShape& s) {
    auto& r = s.radius;
    for (float& v : r) v = std::max(0.0f, v);
    const float w = s.border_rect.width, h = s.border_rect.height;
    float f = 1.0f;
    auto limit = [&](float sum, float side) {
        // The sum > 0 test stops a zero sum from being divided into a negative side. Width 100
        // with top corners 60 and 60 gives f = 100/120, so every radius is scaled by five sixths.
        if (sum > side && sum > 0.0f) f = std::min(f, side / sum);
    };
    limit(r[TopLeft] + r[TopRight], w);
    limit(r[BottomLeft] + r[BottomRight], w);
    limit(r[TopLeft] + r[BottomLeft], h);
    limit(r[TopRight] + r[BottomRight], h);
    for (float& v : r) v *= f;
}

void add_background(Geometry& out, const BoxShape& s, Colourb colour) {
    if (colour.a == 0) return;
    const Rectf inner = inner_rect(s);
    if (inner.width <= 0.0f || inner.height <= 0.0f) return;
    // Roundness is judged on the outer radii.
    const bool rounded = std::any_of(s.radius.begin(), s.radius.end(), [](float r) { return r > 0.0f; });
    if (!rounded) {
        out.add_quad(inner, colour);
        return;
    }
    std::vector<Vector2f> contour;
    corner_points(inner, inner_radii(s), segment_counts(s), contour);
    // The contour is convex: a fan from its centre covers it.
    const uint32_t centre = push(out, {inner.x + inner.width * 0.5f, inner.y + inner.height * 0.5f}, colour);
    const uint32_t first = uint32_t(out.vertices.size());
    for (Vector2f p : contour) push(out, p, colour);
    const uint32_t count = uint32_t(contour.size());
    // The modulo closes the fan: the last triangle joins the final contour point to the first.
    for (uint32_t i = 0; i < count; ++i)
        out.indices.insert(out.indices.end(), {centre, first + i, first + (i + 1) % count});
}

void add_borders(Geometry& out, const BoxShape& s) {
    const auto& w = s.border_width;
    if (w[Top] <= 0 && w[Right] <= 0 && w[Bottom] <= 0 && w[Left] <= 0) return;
    const std::array<int, 4> n = segment_counts(s);
    std::vector<Vector2f> outer, inner;
    std::array<Vector2f, 4> outer_r;
    for (int c = 0; c < 4; ++c) outer_r[size_t(c)] = {s.radius[size_t(c)], s.radius[size_t(c)]};
    corner_points(s.border_rect, outer_r, n, outer);
    corner_points(inner_rect(s), inner_radii(s), n, inner);

    // Each contour point belongs to a side: the first half of a corner's arc to the side
    // before it (in clockwise order), the second half to the side after it.
    const int side_before[4] = {Left, Top, Right, Bottom};
    const int side_after[4] = {Top, Right, Bottom, Left};
    std::vector<int> segment_side; // side of the segment from point i to i + 1
    for (int c = 0; c < 4; ++c) {
        const int count = n[size_t(c)];
        // Segment i of an n-segment arc goes to the side before the corner when 2i + 1 < n: n = 4
        // gives before, before, after, after, and n = 3 gives before, after, after.
        for (int i = 0; i < count; ++i) segment_side.push_back(2 * i + 1 < count ? side_before[c] : side_after[c]);
        segment_side.push_back(side_after[c]); // straight edge to the next corner
    }
    const size_t total = outer.size();
    for (size_t i = 0; i < total; ++i) {
        // j wraps to 0, so the last segment runs from bottom-left back to top-left and is drawn as
        // the left side.
        const size_t j = (i + 1) % total;
        const int side = segment_side[i];
        const Colourb colour = s.border_colour[size_t(side)];
        if (colour.a == 0 || w[size_t(side)] <= 0.0f) continue;
        // Each segment gets four new vertices rather than shared ones, so adjacent sides keep
        // their own colours at the split.
        const uint32_t a = push(out, outer[i], colour);
        const uint32_t b = push(out, outer[j], colour);
        const uint32_t c = push(out, inner[j], colour);
        const uint32_t d = push(out, inner[i], colour);
        out.indices.insert(out.indices.end(), {a, b, c, a, c, d});
    }
}

} // namespace uikit
