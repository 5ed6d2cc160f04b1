#pragma once
// Positions ahead of a fighter: the vector (0, 0, -distance) turned by the
// object's three angles (the game's math_rotate_vector), and a victim held
// there facing the fighter.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::fighting {

struct PlanarOffset {
    int32_t x;
    int32_t z;
};

PlanarOffset ahead_of(uint8_t* rdram, morvex_context* ctx, uint32_t object, int32_t distance);

// The victim stands `distance` ahead of the holder, facing it (yaw
// 0x400 - ((0xC00 - holder's yaw) & 0xFFF)).
void hold_in_front(uint8_t* rdram, morvex_context* ctx, uint32_t holder, uint32_t victim, int32_t distance);

} // namespace quellmar::fighting
