// Two transform nodes inserted into a fighter's model at spawn, one above the
// character's tracking node (the upper body) and one above the model's root,
// to carry the turn toward the opponent.

#include "fighter_records.h"
#include "game_models/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

namespace transform_node = models::transform_node;
namespace model_record = models::model_record;

constexpr uint32_t owner_word = static_cast<uint32_t>(-3);
constexpr uint32_t rest_offset_bytes = 16;
constexpr int16_t first_jerk = 2;

// The node's rest offset moves to the inserted node: the model's words for it
// are cleared.
void clear_rest_offset(uint8_t* rdram, uint32_t model, uint32_t node) {
    const uint32_t record = read(rdram, model, model_record::node_rest_offsets) + rest_offset_bytes * node;
    for (uint32_t word = 4; word <= 0xC; word += 4) {
        write_u32(rdram, record + word, 0);
    }
}

// Hangs `inserted` where model node `node` was and the node under it, keeping
// the node's children.
void insert_above(uint8_t* rdram, morvex_context* ctx, uint32_t model, uint32_t node, uint32_t inserted) {
    clear_rest_offset(rdram, model, node);
    const uint32_t n = read(rdram, model, model_record::node_transforms) + transform_node::size * node;
    call_game(rdram, ctx, init_transform, read(rdram, n, transform_node::parent), inserted, owner_word, owner_word);
    for (uint32_t i = 12; i < 15; i++) {
        write(rdram, inserted, transform_node::local[i], read(rdram, n, transform_node::local[i]));
    }
    call_game(rdram, ctx, transform_unlink, n);
    const uint32_t children = read(rdram, n, transform_node::first_child);
    call_game(rdram, ctx, init_transform, inserted, n, owner_word, owner_word);
    write(rdram, n, transform_node::first_child, children);
    clear_rest_offset(rdram, model, node);
}

} // namespace

// transform_unlink (node): takes the node out of its parent's list of
// children; its parent word is left.
extern "C" void transform_unlink(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t node = a0(ctx);
    const uint32_t parent = read(rdram, node, transform_node::parent);
    const uint32_t next = read(rdram, node, transform_node::next_sibling);
    uint32_t sibling = read(rdram, parent, transform_node::first_child);
    if (sibling == node) {
        write(rdram, parent, transform_node::first_child, next);
    } else {
        while (sibling != 0 && read(rdram, sibling, transform_node::next_sibling) != node) {
            sibling = read(rdram, sibling, transform_node::next_sibling);
        }
        if (sibling != 0) {
            write(rdram, sibling, transform_node::next_sibling, next);
        }
    }
    write(rdram, node, transform_node::next_sibling, 0);
}

// init_tracking_transforms (fighter object, player index, character).
extern "C" void init_tracking_transforms(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t index = static_cast<uint16_t>(a1(ctx));
    const int16_t character = static_cast<int16_t>(a2(ctx));
    const uint32_t p = record_of(rdram, object);
    const uint32_t model = model_of(rdram, object);
    const uint32_t tracked = read(rdram, tracking_nodes[static_cast<uint32_t>(character)]);
    insert_above(rdram, ctx, model, tracked, p + player_record::upper_tracking_node.offset);
    insert_above(rdram, ctx, model, 0, p + player_record::root_tracking_node.offset);
    for (const auto& array : {track_accel, track_speed, track_midpoint, track_root, track_upper}) {
        write(rdram, array[index], 0);
    }
    write(rdram, track_jerk[index], first_jerk);
}
