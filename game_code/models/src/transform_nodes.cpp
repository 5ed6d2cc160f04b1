// The transform hierarchy: a node's set-up and link under its parent, and the
// walk that brings every world matrix of a subtree up to date.

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

// init_transform(parent or 0, node, node id, parent id): identities in both
// fixed-point and both float matrices; the node becomes the parent's first
// child, the previous first child its sibling.
extern "C" void init_transform(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t parent = a0(ctx);
    const uint32_t node = a1(ctx);
    const uint32_t node_id = a2(ctx);
    const uint32_t parent_id = a3(ctx);
    call_game(rdram, ctx, func_80012B34, node + transform_node::fixed_local.offset);
    call_game(rdram, ctx, func_80012B34, node + transform_node::fixed_world.offset);
    call_game(rdram, ctx, func_80012AA8, node + transform_node::local.offset);
    call_game(rdram, ctx, func_80012AA8, node + transform_node::world.offset);
    write(rdram, node, transform_node::node_index, static_cast<int32_t>(node_id));
    write(rdram, node, transform_node::parent_index, static_cast<int32_t>(parent_id));
    write(rdram, node, transform_node::first_child, 0);
    write(rdram, node, transform_node::parent, parent);
    if (parent == 0) {
        write(rdram, node, transform_node::next_sibling, 0);
        return;
    }
    write(rdram, node, transform_node::next_sibling, read(rdram, parent, transform_node::first_child));
    write(rdram, parent, transform_node::first_child, node);
}

// math_sync_transforms(node): world := local × parent's world (local alone for
// a root), then the same for every child, depth first, newest child first.
extern "C" void math_sync_transforms(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t node = a0(ctx);
    const uint32_t parent = read(rdram, node, transform_node::parent);
    const uint32_t world = node + transform_node::world.offset;
    const uint32_t local = node + transform_node::local.offset;
    if (parent != 0) {
        call_game(rdram, ctx, math_mtxf_apply_parent, world, local, parent + transform_node::world.offset);
    } else {
        call_game(rdram, ctx, math_mtxf_copy, world, local);
    }
    for (uint32_t child = read(rdram, node, transform_node::first_child); child != 0;
         child = read(rdram, child, transform_node::next_sibling)) {
        call_game(rdram, ctx, math_sync_transforms, child);
    }
}
