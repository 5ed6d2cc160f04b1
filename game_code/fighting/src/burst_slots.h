#pragma once
// A block-hit burst's slot and particles, as its start and its frames use
// them.

#include <cstdint>

#include "game_common/call.h"
#include "game_fighting/memory_map.h"

namespace quellmar::fighting {

inline constexpr uint32_t burst_particle_count = 20;
inline constexpr uint32_t burst_vertex_bytes = 16;
// A state's flag: draw with the previous state's matrix.
inline constexpr uint8_t burst_keeps_matrix = 1;

inline uint32_t burst_slot_at(uint32_t i) { return burst_slots.address + burst_slot::size * i; }
inline uint32_t burst_particle_at(uint32_t slot, uint32_t n) {
    return slot + burst_slot::particles.offset + burst_particle::size * n;
}

} // namespace quellmar::fighting
