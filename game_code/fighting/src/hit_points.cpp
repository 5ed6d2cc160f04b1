// A fighter's hit points, built once at spawn from its character's
// description: addresses of model nodes' world positions, and offset nodes
// hung under model nodes so that they move with them.

#include "game_models/functions.h"
#include "hitbox.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

// Passed as both trailing arguments of init_transform for every offset node built below.
constexpr int32_t offset_node_owner = -3;

// One offset node: its presence flag and node area in the hitbox record, and the description
// fields for its parent node index and its integer local offset.
struct OffsetNode {
    Field<uint8_t> present;
    FieldArea<280> node;
    Field<int32_t> parent;
    FieldArray<int32_t, 3> offset;
};

} // namespace

// init_player_hitboxes (p, description).
extern "C" void init_player_hitboxes(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t p = a0(ctx);
    const uint32_t description = a1(ctx);
    const uint32_t hitbox = hitbox_of(p);
    const uint32_t nodes = read(rdram, model_of(rdram, object_of(rdram, p)), models::model_record::node_transforms);
    // Turns a node index into the address of that node's world position, for example node 3 gives
    // nodes + 3 * transform_node::size + node_world_position.
    auto position_of = [&](int32_t node) {
        return nodes + models::transform_node::size * static_cast<uint32_t>(node) + node_world_position;
    };
    // The hit points store addresses of node world positions, not coordinates, so readers always
    // see the node's current position.
    for (uint32_t i = 0; i < 7; i++) {
        write(rdram, hitbox, hitbox_record::hit_points[i],
              position_of(read(rdram, description, hitbox_description::point_nodes[i])));
    }
    // The root point is always node 0's world position.
    write(rdram, hitbox, hitbox_record::root_point, position_of(0));
    const int32_t extra = read(rdram, description, hitbox_description::extra_node);
    // An extra node index of 0 or below means the fighter has no eighth point, so node 0 can never
    // serve as one.
    if (extra < 1) {
        write(rdram, hitbox, hitbox_record::has_point_7, 0);
    } else {
        write(rdram, hitbox, hitbox_record::has_point_7, 1);
        write(rdram, hitbox, hitbox_record::hit_point_7, position_of(extra));
    }
    write(rdram, hitbox, hitbox_record::walk_radius2_inner, read(rdram, description, hitbox_description::radius2_inner));
    write(rdram, hitbox, hitbox_record::walk_radius2, read(rdram, description, hitbox_description::radius2));

    // Built in this order; each under its parent node, at its local offset.
    const OffsetNode offset_nodes[] = {
        {hitbox_record::has_offset_b, hitbox_record::offset_node_b, hitbox_description::node_b, hitbox_description::offset_b},
        {hitbox_record::has_offset_a, hitbox_record::offset_node_a, hitbox_description::node_a, hitbox_description::offset_a},
        {hitbox_record::has_offset_e, hitbox_record::offset_node_e, hitbox_description::extra_node,
         hitbox_description::offset_e},
        {hitbox_record::has_offset_d, hitbox_record::offset_node_d, hitbox_description::point_nodes[4],
         hitbox_description::offset_d},
        {hitbox_record::has_offset_c, hitbox_record::offset_node_c, hitbox_description::point_nodes[3],
         hitbox_description::offset_c},
    };
    // Nodes are built in the order b, a, e, d, c, each under the parent node named in the
    // description.
    for (const OffsetNode& n : offset_nodes) {
        int32_t offset[3];
        for (uint32_t axis = 0; axis < 3; axis++) {
            offset[axis] = read(rdram, description, n.offset[axis]);
        }
        // An all-zero offset marks the node absent and leaves its node area in the record
        // untouched.
        if (offset[0] == 0 && offset[1] == 0 && offset[2] == 0) {
            write(rdram, hitbox, n.present, 0);
            continue;
        }
        write(rdram, hitbox, n.present, 1);
        const uint32_t node = hitbox + n.node.offset;
        const uint32_t parent =
            nodes + models::transform_node::size * static_cast<uint32_t>(read(rdram, description, n.parent));
        // The node is initialised under its parent first, and only then given its local
        // translation.
        call_game(rdram, ctx, init_transform, parent, node, offset_node_owner, offset_node_owner);
        for (uint32_t axis = 0; axis < 3; axis++) {
            // Elements 12 to 14 of the local transform take the offset as floats, for example an
            // offset of (0, -50, 20) becomes 0.0, -50.0 and 20.0.
            write(rdram, node, models::transform_node::local[12 + axis], static_cast<float>(offset[axis]));
        }
    }
}
