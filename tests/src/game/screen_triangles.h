#pragma once
// Small reference evaluators of what the RSP would draw: the screen
// positions of every triangle of a Turbo3D object list, read the way the
// Turbo3D microcode reads it, and of an F3D display list (the matrix, vertex,
// triangle, viewport, segment and end commands). Screen units are those of the
// viewport record (quarter pixels), so screen-space vertices compare exactly.

#include <cstdint>
#include <vector>

namespace quellmar::test {

struct ScreenVertex {
    double x = 0;
    double y = 0;
    double z = 0;
};

struct ScreenTriangle {
    ScreenVertex v[3];
    uint32_t flag = 0;
};

// Reads an Mtx at an RDRAM offset.
struct Matrix {
    double m[4][4] = {};
};
Matrix read_mtx(uint8_t* rdram, uint32_t offset);

std::vector<ScreenTriangle> turbo3d_triangles(uint8_t* rdram, uint32_t list, uint32_t list_size);
std::vector<ScreenTriangle> f3d_triangles(uint8_t* rdram, uint32_t list);

// Whether both lists hold the same triangles in the same order, each vertex
// within `tolerance` screen units.
bool same_triangles(const std::vector<ScreenTriangle>& a, const std::vector<ScreenTriangle>& b,
                    double tolerance = 0.05);

} // namespace quellmar::test
