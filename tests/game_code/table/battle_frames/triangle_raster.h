#pragma once
// Triangles of the frame's 3D shapes on the samples of an expected frame:
// corners in clip space (x, y, z, w, row vectors through the game's float
// matrices) with attributes interpolated in perspective, clipped at the near
// plane and bounded by the screen, through the full-screen viewport.

#include <array>
#include <functional>
#include <vector>

namespace quellmar::test {

inline constexpr size_t most_attributes = 6;

struct ClipVertex {
    double x = 0, y = 0, z = 0, w = 1;
    std::array<double, most_attributes> attributes{};
};

// The clip-space position of a point through a row-vector 4 x 4 matrix.
ClipVertex transform(const double (&matrix)[16], double x, double y, double z);

// Calls `sample` for each sample (at half-pixel spacing, see ExpectedFrame)
// whose centre lies inside the triangle, with its depth (z over w) and the
// attributes there.
using SampleVisitor =
    std::function<void(int sx, int sy, double depth, const std::array<double, most_attributes>& attributes)>;
void raster_triangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, const SampleVisitor& sample);
// The same samples with the attributes of their pixel: taken at the pixel's
// corner, between its four samples, where the rasteriser (the RDP's and the
// renderer's alike) takes every attribute of the pixel it draws.
void raster_triangle_at_pixels(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c,
                               const SampleVisitor& sample);

} // namespace quellmar::test
