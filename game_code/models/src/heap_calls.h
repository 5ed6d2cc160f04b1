#pragma once
// The kernel's heap as the model code calls it.

#include <cstdint>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"

namespace quellmar::models {

// mem_alloc(size) without the diagnostic tags; 0 when the heap has no room.
inline uint32_t allocate(uint8_t* rdram, morvex_context* ctx, uint32_t size) {
    return call_game(rdram, ctx, mem_alloc, size, 0, 0);
}

// The block a movable memory slot holds now.
inline uint32_t slot_block(uint8_t* rdram, int32_t slot) {
    return read(rdram, kernel::mem_slots.address + kernel::mem_slot::size * static_cast<uint32_t>(slot),
                kernel::mem_slot::block);
}

} // namespace quellmar::models
