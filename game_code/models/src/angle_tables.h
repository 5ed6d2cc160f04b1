#pragma once
// The game's 12-bit angles (4096 a turn) read through its cosine table: one
// quarter wave of 1025 floats, folded into the four quadrants.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::models {

// cos(angle) from the table; only the low 12 bits of the angle count.
float table_cosine(uint8_t* rdram, int32_t angle);

// sin(angle) as the game takes it: the negated cosine a quarter turn on.
inline float table_sine(uint8_t* rdram, int32_t angle) { return -table_cosine(rdram, angle + 1024); }

// cos(angle) × 4096 truncated toward zero (C(a) of the camera code) and the
// matching sine, S(a) = −C(a + 1024).
int32_t fixed_cosine(uint8_t* rdram, int32_t angle);
inline int32_t fixed_sine(uint8_t* rdram, int32_t angle) { return -fixed_cosine(rdram, angle + 1024); }

// The direction of (x, z) from +z towards +x, −2048 to 2048, 0 for (0, 0);
// the square root goes through the game's sqrtf.
int32_t direction_angle(uint8_t* rdram, morvex_context* ctx, int32_t x, int32_t z);

// a − b wrapped into −2048..2048 (12-bit angles, s16 steps).
int16_t signed_angle_difference(int32_t a, int32_t b);

} // namespace quellmar::models
