// Vertex lighting of player models on the processor: every frame one eighth
// of the nodes get new vertex colours from the stage's two directional
// lights, the mode's ambient colour and the scene's point lights, through
// their vertex groups' normals. Only vertices loaded pure white are relit.

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "model_records.h"

using namespace quellmar;
using namespace quellmar::models;
namespace light_record = kernel::light_record;

namespace {

// The low three bits of frame_counter choose the starting node. With 20 nodes and a counter of 3,
// nodes 3, 11 and 19 are relit.
constexpr uint32_t node_stride = 8; // nodes relit per frame: every eighth
// This matches the member slots of a vertex group. A member of -1 ends the list early.
constexpr uint32_t group_members = 16;
constexpr uint8_t white = 255;

// add, product and sum3 work in unsigned 32-bit arithmetic, so overflow wraps instead of being
// undefined.
uint32_t add(uint32_t a, uint32_t b) { return a + b; }
int32_t product(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t sum3(int32_t a, int32_t b, int32_t c) {
    return static_cast<int32_t>(add(add(static_cast<uint32_t>(a), static_cast<uint32_t>(b)), static_cast<uint32_t>(c)));
}

// |d| in 32-bit wrapping arithmetic, and the game's octagonal estimate of a
// distance from two such lengths.
int32_t magnitude(int32_t d) { return d < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(d)) : d; }
// The estimate is a + b minus half of the smaller value. For a = 30 and b = 40 it gives 30 + 40 -
// 15 = 55, where the true distance is 50.
int32_t estimate(int32_t a, int32_t b) { return sum3(a, b, -((a < b ? a : b) >> 1)); }

struct Rgb {
    int32_t r, g, b;
};

// A light's offset to the node's origin and the estimated distance, kept in
// the light record as the game does.
void place_light(uint8_t* rdram, uint32_t light, const float* world) {
    const uint32_t owner = read(rdram, light, light_record::owner);
    int32_t d[3];
    for (uint32_t axis = 0; axis < 3; axis++) {
        const float position = static_cast<float>(read(rdram, owner, kernel::game_object::position[axis]));
        // The offset runs from the node's world origin (matrix entries 12 to 14) to the owner's
        // position, truncated to an integer.
        d[axis] = trunc_to_s32(position - world[12 + axis]);
        write(rdram, light, light_record::offset[axis], d[axis]);
    }
    // The x and z lengths are combined first, and that result is then combined with the y length.
    const int32_t e = estimate(magnitude(d[0]), magnitude(d[2]));
    write(rdram, light, light_record::distance, estimate(e, magnitude(d[1])));
}

void add_directional(uint8_t* rdram, uint32_t light, uint32_t colour, uint32_t direction, const int32_t* normal,
                     Rgb& sum) {
    // The dot product is taken between the rotated normal and the stage direction's three s32
    // words.
    const int32_t dot =
        sum3(product(normal[0], read_s32(rdram, direction)), product(normal[1], read_s32(rdram, direction + 4)),
             product(normal[2], read_s32(rdram, direction + 8)));
    // A light that faces away adds nothing, and neither does a perpendicular one.
    if (dot <= 0) {
        return;
    }
    int32_t* channels[3] = {&sum.r, &sum.g, &sum.b};
    // Each channel gains the dot product times the light's colour byte at light + colour + c,
    // shifted right by 14.
    for (uint32_t c = 0; c < 3; c++) {
        *channels[c] = sum3(*channels[c], product(dot, read_u8(rdram, light + colour + c)) >> 14, 0);
    }
}

// A point light adds twice its scaled colour times the normal's dot with the
// offset, over the distance. A light at the node's origin (distance 0) adds
// nothing rather than dividing by zero.
void add_point(uint8_t* rdram, uint32_t light, const int32_t* normal, Rgb& sum) {
    // The offsets were written by place_light for the node being lit.
    const int32_t dot = sum3(product(normal[0], read(rdram, light, light_record::offset[0])),
                             product(normal[1], read(rdram, light, light_record::offset[1])),
                             product(normal[2], read(rdram, light, light_record::offset[2])));
    const int32_t distance = read(rdram, light, light_record::distance);
    if (dot <= 0 || distance == 0) {
        return;
    }
    int32_t* channels[3] = {&sum.r, &sum.g, &sum.b};
    for (uint32_t c = 0; c < 3; c++) {
        // scaled was set at the start of func_80037E28 as colour × owner alpha >> 8. A colour of
        // 200 with alpha 128 gives 100.
        const int32_t scaled = static_cast<int32_t>(read(rdram, light, light_record::scaled[c]));
        *channels[c] = sum3(*channels[c], product(2, divide_s32(product(dot, scaled), distance).quotient), 0);
    }
}

// Sums above 255 scale down together so the largest becomes 255.
void clamp(Rgb& sum) {
    // Sums that are all below 256, including negative ones, pass through unchanged.
    if (sum.r < 256 && sum.g < 256 && sum.b < 256) {
        return;
    }
    // most starts at 0 or above. For the sum (510, 255, 0), most is 510 and the result is (255,
    // 127, 0).
    int32_t most = sum.r > 0 ? sum.r : 0;
    most = sum.g > most ? sum.g : most;
    most = sum.b > most ? sum.b : most;
    sum.r = divide_s32(product(sum.r, 255), most).quotient;
    sum.g = divide_s32(product(sum.g, 255), most).quotient;
    sum.b = divide_s32(product(sum.b, 255), most).quotient;
}

void relight_group(uint8_t* rdram, uint32_t group, uint32_t vertices, const Rgb& colour) {
    // The loop ends at the first -1 member or after all 16 slots.
    for (uint32_t m = 0; m < group_members; m++) {
        const int16_t member = read(rdram, group, vertex_group::members[m]);
        if (member < 0) {
            return;
        }
        const uint32_t loaded = group + vertex_group::colours.offset + 4 * m;
        // The group holds each member's colour as it was loaded. Only members that were loaded
        // pure white are overwritten; all others keep their own colour.
        if (read_u8(rdram, loaded) != white || read_u8(rdram, loaded + 1) != white ||
            read_u8(rdram, loaded + 2) != white) {
            continue;
        }
        const uint32_t vertex = vertices + model_vertex::size * static_cast<uint32_t>(member);
        write(rdram, vertex, model_vertex::colour[0], wrap_u8(colour.r));
        write(rdram, vertex, model_vertex::colour[1], wrap_u8(colour.g));
        write(rdram, vertex, model_vertex::colour[2], wrap_u8(colour.b));
    }
}

} // namespace

// func_80037E28 (object of a model instance with node transforms and normals).
extern "C" void func_80037E28(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t record = record_of(rdram, object);
    const uint32_t templ = read(rdram, record, model_record::model_template_ptr);
    const uint32_t nodes = read(rdram, read(rdram, templ, model_template::asset), model_asset::nodes);
    // The running mode's entry supplies both the stage lighting record and the ambient colour.
    const uint32_t mode = kernel::mode_table.address + kernel::mode_entry::size * read(rdram, kernel::running_mode);
    const uint32_t stage = read(rdram, mode, kernel::mode_entry::lighting);
    const uint32_t first_light = read(rdram, kernel::light_list);
    // Each point light is scaled by its owner's alpha once per call, before any node is lit.
    for (uint32_t light = first_light; light != 0; light = read(rdram, light, light_record::next)) {
        const uint32_t alpha = read(rdram, read(rdram, light, light_record::owner), kernel::game_object::alpha);
        for (uint32_t c = 0; c < 3; c++) {
            write(rdram, light, light_record::scaled[c], (read(rdram, light, light_record::colour[c]) * alpha) >> 8);
        }
    }
    const uint32_t count = static_cast<uint32_t>(node_count_of(rdram, record));
    for (uint32_t i = read(rdram, kernel::frame_counter) & 7; i < count; i += node_stride) {
        const uint32_t transform = node_transform(rdram, record, i);
        float world[16];
        for (uint32_t k = 0; k < 16; k++) {
            world[k] = read_f32(rdram, transform + transform_node::world.offset + 4 * k);
        }
        // The rotation part in 1/1024 units.
        int32_t rotation[9];
        for (uint32_t row = 0; row < 3; row++) {
            for (uint32_t column = 0; column < 3; column++) {
                // The rotation is converted to 1/1024 units, so 1.0 becomes 1024, with fractions
                // truncated.
                rotation[3 * row + column] = trunc_to_s32(1024.0f * world[4 * row + column]);
            }
        }
        for (uint32_t light = first_light; light != 0; light = read(rdram, light, light_record::next)) {
            // Light offsets depend on this node's origin, so they are recomputed for every node
            // and overwrite the values stored for the previous one.
            place_light(rdram, light, world);
        }
        const uint32_t groups = read(rdram, templ, model_template::vertex_groups[i]);
        const uint32_t vertices = read(rdram, nodes + model_node::size * i, model_node::vertices);
        // group_counts is 0 for a node whose groups could not be allocated, so such a node is
        // skipped.
        for (int32_t g = 0; g < read(rdram, templ, model_template::group_counts[i]); g++) {
            const uint32_t group = groups + vertex_group::size * static_cast<uint32_t>(g);
            int32_t normal[3];
            for (uint32_t axis = 0; axis < 3; axis++) {
                // normal[axis] is the sum over rows r of rotation[3r + axis] × normal[r], with
                // each product shifted right by 10 before the three are added.
                normal[axis] = sum3(product(rotation[axis], read(rdram, group, vertex_group::normal[0])) >> 10,
                                    product(rotation[3 + axis], read(rdram, group, vertex_group::normal[1])) >> 10,
                                    product(rotation[6 + axis], read(rdram, group, vertex_group::normal[2])) >> 10);
            }
            // Lighting starts from the mode's ambient colour. Both stage lights and then every
            // point light are added to it before clamping.
            Rgb sum{read(rdram, mode, kernel::mode_entry::ambient[0]),
                    read(rdram, mode, kernel::mode_entry::ambient[1]),
                    read(rdram, mode, kernel::mode_entry::ambient[2])};
            add_directional(rdram, stage, stage_lighting::colour_1.offset, stage + stage_lighting::direction_1.offset,
                            normal, sum);
            add_directional(rdram, stage, stage_lighting::colour_2.offset, stage + stage_lighting::direction_2.offset,
                            normal, sum);
            for (uint32_t light = first_light; light != 0; light = read(rdram, light, light_record::next)) {
                add_point(rdram, light, normal, sum);
            }
            clamp(sum);
            relight_group(rdram, group, vertices, sum);
        }
    }
}
