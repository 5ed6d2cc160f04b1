#include "trail_painting.h"

#include <cmath>
#include <string>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_test/battle_effects.h"
#include "model_nodes.h"
#include "picture_rules.h"
#include "triangle_raster.h"

namespace quellmar::test {

namespace {

namespace trail_segment = kernel::trail_segment;
namespace turbo3d_vertex = kernel::turbo3d_vertex;

constexpr uint32_t triangle_bytes = 4;
constexpr uint32_t segment_vertices = trail_segment::vertices.size / turbo3d_vertex::size;

ClipVertex trail_vertex(uint8_t* rdram, const double (&view)[16], uint32_t segment, uint32_t index) {
    const uint32_t v = segment + trail_segment::vertices.offset + turbo3d_vertex::size * index;
    ClipVertex corner = transform(view, read(rdram, v, turbo3d_vertex::x), read(rdram, v, turbo3d_vertex::y),
                                  read(rdram, v, turbo3d_vertex::z));
    for (uint32_t c = 0; c < 4; c++) corner.attributes[c] = read(rdram, v, turbo3d_vertex::rgba[c]);
    return corner;
}

} // namespace

void paint_trails(ExpectedFrame& frame, uint8_t* rdram) {
    double view[16];
    float_matrix(rdram, models::view_proj_mtx.address, view);
    for (uint32_t side = 0; side < 2; side++) {
        const std::string name = side == 0 ? "player 1's trail" : "player 2's trail";
        const int shape = frame.shape(name, blended);
        // Segments that aged out once drawn are painted too: a trail's
        // samples may keep what lies below it anyway.
        for (uint32_t segment : trail_segments(rdram, side)) {
            const uint32_t triangles = read(rdram, segment, trail_segment::triangles);
            const int32_t count = read(rdram, segment, trail_segment::triangle_count);
            // A segment of a vertex count without a list draws nothing.
            if (count <= 0 || !in_rdram(triangles, triangle_bytes * uint32_t(count))) continue;
            for (uint32_t k = 0; k < uint32_t(count); k++) {
                ClipVertex corners[3];
                bool known = true;
                for (uint32_t c = 0; c < 3; c++) {
                    const uint32_t index = read_u8(rdram, triangles + triangle_bytes * k + c);
                    known = known && index < segment_vertices;
                    if (known) corners[c] = trail_vertex(rdram, view, segment, index);
                }
                if (!known) {
                    frame.fail(name, "a triangle names a vertex its segment does not have");
                    continue;
                }
                raster_triangle(corners[0], corners[1], corners[2], [&](int sx, int sy, double depth, const auto& a) {
                    if (!frame.nearer(sx, sy, depth) || frame.owner(sx, sy) < 0) return;
                    // A ribbon a few pixels across, whose thin triangles the
                    // rasteriser's rules may give to either side: a sample
                    // takes the trail's colour or what lies below it.
                    ColourRange under = frame.colour(sx, sy);
                    const Rgb shade{int(std::lround(a[0])), int(std::lround(a[1])), int(std::lround(a[2]))};
                    frame.blend(sx, sy, shape, shade, int(std::lround(a[3])));
                    under.widen(frame.colour(sx, sy));
                    frame.paint(sx, sy, shape, under);
                });
            }
        }
    }
}

} // namespace quellmar::test
