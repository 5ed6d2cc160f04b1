// The vertices of a model node gathered by position: one vertex group per
// position, with the members' numbers and their colours as loaded.

#include <cstdio>

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "heap_calls.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t group_members = 16;

bool same_position(uint8_t* rdram, uint32_t a, uint32_t b) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        if (read(rdram, a, model_vertex::position[axis]) != read(rdram, b, model_vertex::position[axis])) {
            return false;
        }
    }
    return true;
}

} // namespace

// model_build_vertex_position_groups (template, node, scratch array of one
// s16 per vertex): v0 = the number of groups. The scratch array is left
// holding each vertex's group (a vertex outside every group keeps its own
// number, which is never below the group count). A group has 16 member slots:
// further vertices at the same position stay in the group but are not listed.
extern "C" void model_build_vertex_position_groups(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t node = a1(ctx);
    const uint32_t ids = a2(ctx);
    const uint32_t asset = read(rdram, templ, model_template::asset);
    const uint32_t record = read(rdram, asset, model_asset::nodes) + model_node::size * node;
    const uint32_t n = read(rdram, record, model_node::vertex_count);
    const uint32_t vertices = read(rdram, record, model_node::vertices);
    auto id = [&](uint32_t v) { return read_s16(rdram, ids + 2 * v); };
    auto vertex = [&](uint32_t v) { return vertices + model_vertex::size * v; };

    for (uint32_t v = 0; v < n; v++) {
        write_s16(rdram, ids + 2 * v, static_cast<int16_t>(v));
    }
    // The game's starters are vertices 0 .. n - 2 and the compared ones 1 .. n
    // - 1: the last vertex starts no group of its own.
    int16_t count = 0;
    for (uint32_t j = 0; j + 1 < n; j++) {
        if (id(j) != static_cast<int16_t>(j)) {
            continue;
        }
        for (uint32_t k = 1; k < n; k++) {
            if (same_position(rdram, vertex(k), vertex(j))) {
                write_s16(rdram, ids + 2 * k, count);
            }
        }
        count++;
    }

    const uint32_t groups = allocate(rdram, ctx, vertex_group::size * static_cast<uint32_t>(count));
    if (groups == 0 && count != 0) {
        std::fprintf(stderr, "[WARN] No room for the vertex groups of model node %u; it is not lit\n", node);
        count = 0;
    }
    write(rdram, templ, model_template::vertex_groups[node], groups);
    write(rdram, templ, model_template::group_counts[node], count);
    for (int16_t g = 0; g < count; g++) {
        const uint32_t group = groups + vertex_group::size * static_cast<uint32_t>(g);
        uint32_t members = 0;
        for (uint32_t v = 0; v < n; v++) {
            if (id(v) != g) {
                continue;
            }
            if (members == group_members) {
                std::fprintf(stderr,
                             "[WARN] More than 16 vertices of model node %u share one position; vertex %u is not "
                             "listed in its group\n",
                             node, v);
                continue;
            }
            write(rdram, group, vertex_group::members[members], static_cast<int16_t>(v));
            for (uint32_t c = 0; c < 3; c++) {
                write_u8(rdram, group + vertex_group::colours.offset + 4 * members + c,
                         read(rdram, vertex(v), model_vertex::colour[c]));
            }
            members++;
        }
        if (members < group_members) {
            write(rdram, group, vertex_group::members[members], -1);
        }
    }
    return_s32(ctx, count);
}
