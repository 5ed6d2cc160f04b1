#include "trail_painting.h"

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
// How far the renderer's mix at a pixel may lie from the painters', in 8-bit
// steps: both interpolate the vertices' colours and alpha, the renderer in
// single precision from vertices it snaps to its sub-pixel grid, where the
// ribbon's shading changes by up to a step.
constexpr double shading_spread = 1.0;
constexpr uint32_t segment_vertices = trail_segment::vertices.size / turbo3d_vertex::size;

// Each of the frame's two passes over a trail ages every segment (by one
// unless the game is paused, by two more while the screen is dark) before it
// draws those still alive on its side of the fighter: first the pass behind
// the fighter, then the one in front. A segment's life at the read is what
// the second pass left.
bool drawn(uint8_t* rdram, uint32_t segment, bool in_front) {
    constexpr uint32_t option_dark = 0x10;
    const int32_t per_pass = (read(rdram, kernel::task_freeze) == 0 ? 1 : 0) +
                             ((read(rdram, kernel::frame_options) & option_dark) != 0 ? 2 : 0);
    if ((read(rdram, segment, trail_segment::in_front) != 0) != in_front) return false;
    const int32_t life = read(rdram, segment, trail_segment::life);
    return (in_front ? life : life + per_pass) > 0;
}

ClipVertex trail_vertex(uint8_t* rdram, const double (&view)[16], uint32_t segment, uint32_t index) {
    const uint32_t v = segment + trail_segment::vertices.offset + turbo3d_vertex::size * index;
    ClipVertex corner = transform(view, read(rdram, v, turbo3d_vertex::x), read(rdram, v, turbo3d_vertex::y),
                                  read(rdram, v, turbo3d_vertex::z));
    for (uint32_t c = 0; c < 4; c++) corner.attributes[c] = read(rdram, v, turbo3d_vertex::rgba[c]);
    return corner;
}

} // namespace

void paint_trails(ExpectedFrame& frame, uint8_t* rdram, bool in_front) {
    double view[16];
    float_matrix(rdram, models::view_proj_mtx.address, view);
    for (uint32_t side = 0; side < 2; side++) {
        const std::string name = side == 0 ? "player 1's trail" : "player 2's trail";
        for (uint32_t segment : trail_segments(rdram, side)) {
            if (!drawn(rdram, segment, in_front)) continue;
            const int shape = frame.shape(name, plain, true, state_dither);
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
                // Translucent without the depth buffer: its other modes
                // neither compare nor update depth.
                raster_triangle(corners[0], corners[1], corners[2], [&](int sx, int sy, double, const auto& a) {
                    frame.blend(sx, sy, shape, {{a[0], a[1], a[2]}, a[3] / 255, shading_spread});
                });
            }
        }
    }
}

} // namespace quellmar::test
