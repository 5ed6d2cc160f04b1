// The centre of a node's vertices, and the one-node draw groups of k2 and k5
// model templates centred on it.

#include <cstdio>

#include "game_common/call.h"
#include "game_common/numeric.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "heap_calls.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// The mean of the s16 coordinates of the asset's node, each sum divided by the
// vertex count truncating toward zero; (0, 0, 0) for a node without vertices.
void centroid(uint8_t* rdram, uint32_t asset, uint32_t node, uint32_t out) {
    const uint32_t record = read(rdram, asset, model_asset::nodes) + model_node::size * node;
    const int32_t count = static_cast<int32_t>(read(rdram, record, model_node::vertex_count));
    const uint32_t vertices = read(rdram, record, model_node::vertices);
    for (uint32_t axis = 0; axis < 3; axis++) {
        uint32_t sum = 0;
        for (int32_t v = 0; v < count; v++) {
            sum += static_cast<uint32_t>(static_cast<int32_t>(
                read(rdram, vertices + model_vertex::size * static_cast<uint32_t>(v), model_vertex::position[axis])));
        }
        write_s32(rdram, out + 4 * axis, count == 0 ? 0 : divide_s32(static_cast<int32_t>(sum), count).quotient);
    }
}

} // namespace

// model_node_centroid (model record, node, three s32 out): the node of the
// model the record draws (its kmd template's, else its model template's).
extern "C" void model_node_centroid(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t record = a0(ctx);
    const uint32_t kmd = read(rdram, record, model_record::kmd_template_ptr);
    const uint32_t templ = kmd != 0 ? kmd : read(rdram, record, model_record::model_template_ptr);
    centroid(rdram, read(rdram, templ, model_template::asset), a1(ctx), a2(ctx));
}

// model_node_centroid_2 (template, node, three s32 out).
extern "C" void model_node_centroid_2(uint8_t* rdram, morvex_context* ctx) {
    centroid(rdram, read(rdram, a0(ctx), model_template::asset), a1(ctx), a2(ctx));
}

// func_80035CCC (template): one draw group per node, drawing that node alone.
extern "C" void func_80035CCC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t n = read(rdram, templ, model_template::node_count);
    const uint32_t groups = allocate(rdram, ctx, draw_group::size * n);
    write(rdram, templ, model_template::draw_groups, groups);
    if (groups == 0 && n != 0) {
        std::fprintf(stderr, "[WARN] No room for the draw groups of the model template at 0x%08X\n", templ);
        return;
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t group = groups + draw_group::size * i;
        write(rdram, group, draw_group::kind, 1);
        write(rdram, group, draw_group::nodes[0], static_cast<int32_t>(i));
        write(rdram, group, draw_group::nodes[1], -1);
        call_game(rdram, ctx, model_node_centroid_2, templ, i, group + draw_group::centroid.offset);
        write(rdram, group, draw_group::centroid_node, static_cast<int32_t>(i));
        write(rdram, group, draw_group::node_count, 1);
        write(rdram, group, draw_group::items[0], read(rdram, templ, model_template::node_objects[i]));
        write(rdram, group, draw_group::object_counts[0], read(rdram, templ, model_template::node_object_counts[i]));
    }
}
