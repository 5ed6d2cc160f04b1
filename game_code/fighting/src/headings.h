#pragma once
// Headings of the fighters in 12-bit angles (4096 a turn). A fighter's heading
// is (0xC00 - yaw) & 0xFFF; setting a heading H writes yaw := 3072 - H, kept
// as the 16-bit result (not masked). The arena axis is the direction between
// the fighters, which the battle camera keeps up to date every frame.

#include <cstdint>

#include "fighter_records.h"

namespace quellmar::fighting {

inline constexpr int32_t quarter_turn = 1024;
inline constexpr int32_t half_turn = 2048;
inline constexpr int32_t yaw_of_heading_zero = 3072;

inline int32_t heading_of(uint8_t* rdram, uint32_t object) {
    return (0xC00 - read(rdram, object, yaw)) & 0xFFF;
}
// The axis as the 16-bit angle the code reads from its low halfword.
inline int32_t axis_angle(uint8_t* rdram) { return wrap_s16(read(rdram, models::pair_angle)); }

// The heading toward the opponent (axis - 2048 for player 1, axis for player
// 2) and the one away from it, which is the other player's toward heading
// (axis, and axis - 2048): the yaws the code writes for them differ by a whole
// turn from "toward + 2048" for player 2.
inline int32_t toward_heading(uint8_t* rdram, uint32_t index) {
    return read(rdram, models::pair_angle) - half_turn * static_cast<int32_t>(1u - index);
}
inline int32_t away_heading(uint8_t* rdram, uint32_t index) { return toward_heading(rdram, 1u - index); }

inline void set_yaw(uint8_t* rdram, uint32_t object, int32_t value) { write(rdram, object, yaw, wrap_s16(value)); }
// Faces the opponent: yaw 5120 - axis for player 1, 3072 - axis for player 2.
inline void face_opponent(uint8_t* rdram, uint32_t object, uint32_t index) {
    set_yaw(rdram, object, yaw_of_heading_zero - toward_heading(rdram, index));
}
// Turns the back on the opponent: yaw 3072 - axis for player 1, 5120 - axis
// for player 2.
inline void face_away(uint8_t* rdram, uint32_t object, uint32_t index) {
    set_yaw(rdram, object, yaw_of_heading_zero - away_heading(rdram, index));
}
// The half turn 1024 - ((3072 - yaw) & 0xFFF) of a yaw.
inline int32_t turned_around(int32_t yaw_value) { return 1024 - ((3072 - yaw_value) & 0xFFF); }

} // namespace quellmar::fighting
