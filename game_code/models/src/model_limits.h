#pragma once
// How many nodes the records built from a model file have room for.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::models {

// A model template's per-node arrays (object arrays, object counts, states,
// vertex groups) hold 28 nodes before the next field.
inline constexpr uint32_t template_max_nodes = 28;
// A model record's per-node arrays (pose, flags, node states) hold 30.
inline constexpr uint32_t record_max_nodes = 30;

} // namespace quellmar::models

namespace quellmar::models {

// The asset's node count when a record of `limit` nodes ("a model template",
// "a model record") holds it; otherwise a line and 0: the model is refused.
uint32_t accepted_node_count(uint8_t* rdram, uint32_t asset, uint32_t limit, const char* holder);

} // namespace quellmar::models
