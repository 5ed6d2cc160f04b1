/*
 * Turns triangles with clip-space corners into calls on half-pixel samples. raster_triangle and
 * raster_triangle_at_pixels both go through raster_polygon. It clips the triangle at the near
 * plane and fans the remaining polygon into triangles. Each of those is projected by on_screen and
 * walked by raster_screen, which tests each sample against the three edge functions. Attributes
 * are interpolated in perspective by carrying them divided by w together with 1/w. The only
 * difference between the two entry points is where the attributes are taken: at the sample itself,
 * or at its pixel's corner.
 */
#include "triangle_raster.h"

#include <algorithm>
#include <cmath>

#include "expected_frame.h"

namespace quellmar::test {

// The point is (x, y, z, 1) times the matrix, so m[12..15] add the translation row.
ClipVertex transform(const double (&m)[16], double x, double y, double z) {
    ClipVertex v;
    v.x = x * m[0] + y * m[4] + z * m[8] + m[12];
    v.y = x * m[1] + y * m[5] + z * m[9] + m[13];
    v.z = x * m[2] + y * m[6] + z * m[10] + m[14];
    v.w = x * m[3] + y * m[7] + z * m[11] + m[15];
    return v;
}

namespace {

// Blends linearly in clip space, before the divide. This keeps a clipped corner's attributes
// consistent with perspective interpolation.
ClipVertex between(const ClipVertex& a, const ClipVertex& b, double t) {
    ClipVertex v;
    v.x = a.x + (b.x - a.x) * t;
    v.y = a.y + (b.y - a.y) * t;
    v.z = a.z + (b.z - a.z) * t;
    v.w = a.w + (b.w - a.w) * t;
    for (size_t i = 0; i < most_attributes; i++) {
        v.attributes[i] = a.attributes[i] + (b.attributes[i] - a.attributes[i]) * t;
    }
    return v;
}

// The polygon's part in front of the near plane (z >= -w).
std::vector<ClipVertex> clip_near(const std::vector<ClipVertex>& polygon) {
    std::vector<ClipVertex> kept;
    for (size_t i = 0; i < polygon.size(); i++) {
        const ClipVertex& a = polygon[i];
        const ClipVertex& b = polygon[(i + 1) % polygon.size()];
        // Each value is a corner's signed distance from the near plane. The crossing lies where it
        // reaches zero. For example, da = 2 and db = −2 give t = 0.5.
        const double da = a.z + a.w, db = b.z + b.w;
        if (da >= 0) kept.push_back(a);
        if ((da >= 0) != (db >= 0)) kept.push_back(between(a, b, da / (da - db)));
    }
    return kept;
}

struct ScreenVertex {
    double x, y, depth, inverse_w;
    std::array<double, most_attributes> over_w;
};

ScreenVertex on_screen(const ClipVertex& v) {
    // Clipping keeps w above zero for any projection whose near plane lies
    // in front of the eye.
    const double w = std::max(v.w, 1e-6);
    // Maps x from −1..1 to 0..320 and y from 1..−1 to 0..240.
    ScreenVertex s{160.0 + 160.0 * v.x / w, 120.0 - 120.0 * v.y / w, v.z / w, 1.0 / w, {}};
    for (size_t i = 0; i < most_attributes; i++) s.over_w[i] = v.attributes[i] / w;
    return s;
}

double edge(const ScreenVertex& a, const ScreenVertex& b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

void raster_screen(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const SampleVisitor& sample,
                   bool at_pixels) {
    const double area = edge(a, b, c.x, c.y);
    // A zero-area triangle is skipped. Either winding is drawn, because each weight is divided by
    // the signed area: edge(b, c, a) / area is 1 whichever way round the corners go.
    if (std::abs(area) < 1e-9) return;
    // Samples sit at s / 2 - 0.25 pixels: a quarter pixel either side of the
    // pixel's corner, where the rasteriser takes a pixel's coverage; only
    // those on the screen.
    const auto first = [](double v) { return static_cast<int>(std::floor(2 * v + 0.5)); };
    const int sx0 = std::max(first(std::min({a.x, b.x, c.x})), 0);
    const int sx1 = std::min(first(std::max({a.x, b.x, c.x})) + 1, samples_across - 1);
    const int sy0 = std::max(first(std::min({a.y, b.y, c.y})), 0);
    const int sy1 = std::min(first(std::max({a.y, b.y, c.y})) + 1, samples_down - 1);
    std::array<double, most_attributes> attributes{};
    for (int sy = sy0; sy <= sy1; sy++) {
        for (int sx = sx0; sx <= sx1; sx++) {
            const double x = sx / 2.0 - 0.25, y = sy / 2.0 - 0.25;
            const double wa = edge(b, c, x, y) / area, wb = edge(c, a, x, y) / area;
            const double wc = 1 - wa - wb;
            // A sample exactly on an edge counts as inside. A sample on an edge shared by two
            // triangles is therefore visited for both.
            if (wa < 0 || wb < 0 || wc < 0) continue;
            // Where the attributes are taken: the sample, or its pixel's corner.
            const auto corner_x = static_cast<double>(sx / 2), corner_y = static_cast<double>(sy / 2);
            const double pa = at_pixels ? edge(b, c, corner_x, corner_y) / area : wa;
            const double pb = at_pixels ? edge(c, a, corner_x, corner_y) / area : wb;
            const double pc = 1 - pa - pb;
            // Interpolates 1/w and the attributes over w linearly on screen, then divides. This
            // undoes the perspective.
            const double inverse_w = pa * a.inverse_w + pb * b.inverse_w + pc * c.inverse_w;
            for (size_t i = 0; i < most_attributes; i++) {
                attributes[i] = (pa * a.over_w[i] + pb * b.over_w[i] + pc * c.over_w[i]) / inverse_w;
            }
            // Depth always uses the sample's own weights, even when the attributes come from the
            // corner.
            sample(sx, sy, wa * a.depth + wb * b.depth + wc * c.depth, attributes);
        }
    }
}

void raster_polygon(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const SampleVisitor& sample,
                    bool at_pixels) {
    const std::vector<ClipVertex> polygon = clip_near({a, b, c});
    // Fans from the first corner. A triangle clipped to nothing gives no calls, and one cut into
    // four corners gives two.
    for (size_t i = 2; i < polygon.size(); i++) {
        raster_screen(on_screen(polygon[0]), on_screen(polygon[i - 1]), on_screen(polygon[i]), sample, at_pixels);
    }
}

} // namespace

void raster_triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const SampleVisitor& sample) {
    raster_polygon(a, b, c, sample, false);
}

// Identical to raster_triangle, except that every sample of a pixel gets the same attributes.
void raster_triangle_at_pixels(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                               const SampleVisitor& sample) {
    raster_polygon(a, b, c, sample, true);
}

} // namespace quellmar::test
