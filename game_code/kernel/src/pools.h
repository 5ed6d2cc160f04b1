#pragma once
// Taking entries from a pool and handing them back: every pool of the game
// (objects, model records, tasks, lights) keeps a stack of its free entries'
// addresses, the topmost handed out first.

#include <cstdint>

#include "game_common/memory.h"
#include "game_kernel/memory_map.h"

namespace quellmar::kernel {

// Entries of the pools that every mode sets up anew.
inline constexpr uint32_t object_pool_entries = 50;
inline constexpr uint32_t model_pool_entries = 16;

inline uint32_t pool_free_count(uint8_t* rdram, uint32_t pool) {
    return read(rdram, pool, pool_descriptor::free_count);
}
inline int16_t pool_top(uint8_t* rdram, uint32_t pool) { return read(rdram, pool, pool_descriptor::top); }

// The caller has made sure the pool holds an entry: each taker tests in its
// own way (or, in the game, not at all).
inline uint32_t pool_take(uint8_t* rdram, uint32_t pool) {
    const int16_t top = pool_top(rdram, pool);
    const uint32_t entry = read_u32(rdram, read(rdram, pool, pool_descriptor::stack) + 4 * static_cast<int32_t>(top));
    write(rdram, pool, pool_descriptor::top, static_cast<int16_t>(top - 1));
    write(rdram, pool, pool_descriptor::free_count, pool_free_count(rdram, pool) - 1);
    return entry;
}

inline void pool_give(uint8_t* rdram, uint32_t pool, uint32_t entry) {
    const int16_t top = static_cast<int16_t>(pool_top(rdram, pool) + 1);
    write(rdram, pool, pool_descriptor::top, top);
    write_u32(rdram, read(rdram, pool, pool_descriptor::stack) + 4 * static_cast<int32_t>(top), entry);
    write(rdram, pool, pool_descriptor::free_count, pool_free_count(rdram, pool) + 1);
}

} // namespace quellmar::kernel
