#pragma once
// Places inside a model record the drawing code shares: an object's record,
// the node states of the frame's set, and a node's transform.

#include <cstdint>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"

namespace quellmar::models {

inline constexpr uint32_t node_states_per_set = 30;
inline constexpr uint32_t state_matrix = 0x18;       // the fixed-point matrix of a Turbo3D state
inline constexpr uint32_t fixed_matrix_bytes = 0x40; // a 16.16 fixed-point matrix

inline uint32_t record_of(uint8_t* rdram, uint32_t object) { return read(rdram, object, kernel::game_object::model); }

// The state of `node` in the set the frame being built writes (set 0 or 1, by
// the framebuffer index).
inline uint32_t node_state(uint32_t record, uint32_t set, uint32_t node) {
    return record + model_record::node_states.offset + kernel::turbo3d_state::size * (node_states_per_set * set + node);
}

inline uint32_t frame_set(uint8_t* rdram) { return read(rdram, kernel::framebuffer_index) != 0 ? 1 : 0; }

// A node's transform; the model's root transform when the model has no node
// transforms (a model without hierarchy, or one whose node array the heap
// could not hold).
inline uint32_t node_transform(uint8_t* rdram, uint32_t record, uint32_t node) {
    const uint32_t nodes = read(rdram, record, model_record::node_transforms);
    return nodes != 0 ? nodes + transform_node::size * node : record + model_record::root_transform.offset;
}

inline int16_t node_count_of(uint8_t* rdram, uint32_t record) { return read(rdram, record, model_record::node_count); }

} // namespace quellmar::models
