#pragma once
// Zero-ended strings in guest memory, as the game keeps its names and paths.

#include <cstdint>

#include "game_common/memory.h"

namespace quellmar {

// The length of the string at `text` (an N64 address), without its zero.
inline uint32_t guest_length(uint8_t* rdram, uint32_t text) {
    uint32_t length = 0;
    while (read_u8(rdram, text + length) != 0) {
        length++;
    }
    return length;
}

} // namespace quellmar
