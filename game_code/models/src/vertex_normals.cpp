// Smooth vertex normals of a lit model: per node, the unit face normals of its
// triangles summed over each vertex group (each distinct normal once),
// normalised and stored as three signed bytes in the group.

#include <algorithm>
#include <cstdio>

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_kernel/functions.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_sdk/functions.h"
#include "heap_calls.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// Size in bytes of one (x, y, z) float vector, the stride of both the per-group sums and the
// per-triangle face normals.
constexpr uint32_t vector_bytes = 12; // three floats

// Takes the square root through the game's own routine, `sqrtf_morvex`, with the value passed as a
// float argument and the float result read back, instead of the host's `sqrt`.
float game_sqrtf(uint8_t* rdram, morvex_context* ctx, float value) {
    CallArguments(rdram, ctx).f32(value);
    sqrtf_morvex(rdram, ctx);
    return result_f32(ctx);
}

float component(uint8_t* rdram, uint32_t vector, uint32_t axis) { return read_f32(rdram, vector + 4 * axis); }

float length_of(uint8_t* rdram, morvex_context* ctx, uint32_t vector) {
    const float x = component(rdram, vector, 0);
    const float y = component(rdram, vector, 1);
    const float z = component(rdram, vector, 2);
    return game_sqrtf(rdram, ctx, x * x + y * y + z * z);
}

void divide(uint8_t* rdram, uint32_t vector, float length) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        write_f32(rdram, vector + 4 * axis, component(rdram, vector, axis) / length);
    }
}

struct Node {
    uint32_t vertices;
    uint32_t triangles;
    uint32_t triangle_count;
};

// The triangle's `corner` is a u16 vertex number at byte 6 * triangle + 2 * corner; that vertex's
// position field for `axis` is read as a signed coordinate.
int32_t coordinate(uint8_t* rdram, const Node& node, uint32_t triangle, uint32_t corner, uint32_t axis) {
    const uint32_t number = read_u16(rdram, node.triangles + 6 * triangle + 2 * corner);
    return read(rdram, node.vertices + model_vertex::size * number, model_vertex::position[axis]);
}

// The face normal of a triangle, unnormalised: the cross product of its edges
// in 32-bit integers, each axis from the other two.
void face_normal(uint8_t* rdram, const Node& node, uint32_t t, uint32_t out) {
    // Each axis takes the sum of P[corner][a] * (P[next][b] - P[previous][b]) over the three
    // corners. For the triangle (0,0,0), (1,0,0), (0,1,0) on the z axis (a = x, b = y), only
    // corner 1 adds anything: 1 * (1 - 0), which gives (0, 0, 1).
    for (uint32_t axis = 0; axis < 3; axis++) {
        const uint32_t a = (axis + 1) % 3;
        const uint32_t b = (axis + 2) % 3;
        // The sum is kept unsigned so that products and differences wrap modulo 2^32, and it is
        // read as a signed 32-bit value only when converted to float.
        uint32_t sum = 0;
        for (uint32_t corner = 0; corner < 3; corner++) {
            const uint32_t next = (corner + 1) % 3;
            const uint32_t previous = (corner + 2) % 3;
            const uint32_t difference = static_cast<uint32_t>(coordinate(rdram, node, t, next, b)) -
                                        static_cast<uint32_t>(coordinate(rdram, node, t, previous, b));
            sum += static_cast<uint32_t>(coordinate(rdram, node, t, corner, a)) * difference;
        }
        write_f32(rdram, out + 4 * axis, static_cast<float>(static_cast<int32_t>(sum)));
    }
}

int8_t normal_byte(float value) {
    // A component in [-1, 1] is scaled to 128ths. An input of 0.5 gives 64 and -1.0 gives -128,
    // while +1.0 would give 128, so it is clamped to 127 to fit an int8.
    const int32_t q = round_half_away_s32(128.0f * value);
    return static_cast<int8_t>(q >= 128 ? 127 : q);
}

} // namespace

// func_8000DF5C (three floats): the vector made unit length; a zero vector
// becomes (0, -1, 0).
extern "C" void func_8000DF5C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t vector = a0(ctx);
    const float length = length_of(rdram, ctx, vector);
    if (length == 0.0f) {
        write_f32(rdram, vector, 0.0f);
        write_f32(rdram, vector + 4, -1.0f);
        write_f32(rdram, vector + 8, 0.0f);
        return;
    }
    divide(rdram, vector, length);
}

// func_8000DFF0 (group, triangle t, triangles, face normals, triangle count and
// vertex groups on the stack): 1 when a later triangle has a corner in the
// group and exactly t's face normal.
extern "C" void func_8000DFF0(uint8_t* rdram, morvex_context* ctx) {
    const int32_t group = static_cast<int32_t>(a0(ctx));
    const uint32_t t = a1(ctx);
    const uint32_t triangles = a2(ctx);
    const uint32_t normals = a3(ctx);
    const uint32_t count = arg_u32(rdram, ctx, 4);
    const uint32_t groups = arg_u32(rdram, ctx, 5);
    // Only triangles after t are searched. Triangle t's normal is therefore added by the last
    // triangle that carries it, and every earlier duplicate reports 1.
    for (uint32_t j = t + 1; j < count; j++) {
        for (uint32_t corner = 0; corner < 3; corner++) {
            const uint32_t number = read_u16(rdram, triangles + 6 * j + 2 * corner);
            if (read_s16(rdram, groups + 2 * number) != group) {
                continue;
            }
            bool equal = true;
            for (uint32_t axis = 0; axis < 3; axis++) {
                // The comparison is exact float equality, so it only matches normals that came out
                // bit-identical after normalisation.
                equal = equal && component(rdram, normals + vector_bytes * j, axis) ==
                                     component(rdram, normals + vector_bytes * t, axis);
            }
            if (equal) {
                return_u32(ctx, 1);
                return;
            }
        }
    }
    return_u32(ctx, 0);
}

// model_build_vertex_normals (template).
extern "C" void model_build_vertex_normals(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    // The frame reserves 0x18 bytes: the four register-argument slots plus the two stack words at
    // 0x10 and 0x14 that `func_8000DFF0` reads as its fifth and sixth arguments.
    GuestFrame frame(ctx, 0x18);
    const uint32_t asset = read(rdram, templ, model_template::asset);
    const uint32_t nodes = read(rdram, asset, model_asset::nodes);
    const uint32_t node_count = read(rdram, templ, model_template::node_count);
    // The scratch blocks are sized for the largest node, so a single allocation of each serves
    // every node.
    uint32_t most_vertices = 0;
    uint32_t most_triangles = 0;
    for (uint32_t i = 0; i < node_count; i++) {
        most_vertices = std::max(most_vertices, read(rdram, nodes + model_node::size * i, model_node::vertex_count));
        most_triangles =
            std::max(most_triangles, read(rdram, nodes + model_node::size * i, model_node::triangle_count));
    }
    const uint32_t sums = allocate(rdram, ctx, vector_bytes * most_vertices);
    const uint32_t normals = allocate(rdram, ctx, vector_bytes * most_triangles);
    // Holds one s16 group number per vertex. It is filled by `model_build_vertex_position_groups`
    // and indexed by vertex number.
    const uint32_t ids = allocate(rdram, ctx, 2 * most_vertices);
    // If any allocation fails, no normals are built for the template. Whatever blocks did succeed
    // are still freed below.
    if (sums == 0 || normals == 0 || ids == 0) {
        std::fprintf(stderr, "[WARN] No room to build the normals of the model template at 0x%08X\n", templ);
    } else {
        for (uint32_t i = 0; i < node_count; i++) {
            const uint32_t record = nodes + model_node::size * i;
            // The whole sums block is zeroed before every node, because each group accumulates
            // into its own slot with `+=`.
            for (uint32_t offset = 0; offset < vector_bytes * most_vertices; offset += 4) {
                write_f32(rdram, sums + offset, 0.0f);
            }
            const int32_t groups =
                static_cast<int32_t>(call_game(rdram, ctx, model_build_vertex_position_groups, templ, i, ids));
            const Node node{read(rdram, record, model_node::vertices), read(rdram, record, model_node::triangles),
                            read(rdram, record, model_node::triangle_count) & 0xFFFF};
            // Every face normal is made unit length before any group is summed. The duplicate test
            // compares these values, so same-facing faces of different area can match, and a
            // degenerate face becomes (0, -1, 0).
            for (uint32_t t = 0; t < node.triangle_count; t++) {
                face_normal(rdram, node, t, normals + vector_bytes * t);
                call_game(rdram, ctx, func_8000DF5C, normals + vector_bytes * t);
            }
            for (int32_t g = 0; g < groups; g++) {
                const uint32_t sum = sums + vector_bytes * static_cast<uint32_t>(g);
                for (uint32_t t = 0; t < node.triangle_count; t++) {
                    for (uint32_t corner = 0; corner < 3; corner++) {
                        const uint32_t number = read_u16(rdram, node.triangles + 6 * t + 2 * corner);
                        if (read_s16(rdram, ids + 2 * number) != g) {
                            continue;
                        }
                        // The stack arguments are written again before each call, in the slots
                        // reserved by the frame.
                        write_u32(rdram, frame.local(0x10), node.triangle_count);
                        write_u32(rdram, frame.local(0x14), ids);
                        // A corner in group g skips the normal when a later triangle touching g
                        // has the same normal.
                        if (call_game(rdram, ctx, func_8000DFF0, g, t, node.triangles, normals) != 0) {
                            continue;
                        }
                        for (uint32_t axis = 0; axis < 3; axis++) {
                            write_f32(rdram, sum + 4 * axis,
                                      component(rdram, sum, axis) + component(rdram, normals + vector_bytes * t, axis));
                        }
                    }
                }
                const float length = length_of(rdram, ctx, sum);
                // A group whose normals sum to zero, or which has no corners, keeps the zero
                // vector and stores bytes (0, 0, 0).
                if (length != 0.0f) {
                    divide(rdram, sum, length);
                }
                // Group g's record lives in node i's vertex-group array on the template.
                const uint32_t group = read(rdram, templ, model_template::vertex_groups[i]) +
                                       vertex_group::size * static_cast<uint32_t>(g);
                for (uint32_t axis = 0; axis < 3; axis++) {
                    write(rdram, group, vertex_group::normal[axis], normal_byte(component(rdram, sum, axis)));
                }
            }
        }
    }
    // Runs on both the success and the failure path. A zero address marks an allocation that
    // failed and is not freed.
    for (const uint32_t block : {sums, normals, ids}) {
        if (block != 0) {
            call_game(rdram, ctx, mem_free, block);
        }
    }
}
