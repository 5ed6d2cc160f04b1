#pragma once
// A fighter's hit points as the hit code reads them: world positions (three
// floats) of model nodes and of the offset nodes, made into the s16 test
// points the geometric tests take.

#include <array>
#include <cstdint>

#include "fighter_records.h"

namespace quellmar::fighting {

inline constexpr uint32_t hitbox_offset = 0x198;
inline uint32_t hitbox_of(uint32_t p) { return p + hitbox_offset; }

// The world position of an offset node (its world matrix's translation).
inline constexpr uint32_t node_world_position = 0x108;

using TestPoint = std::array<int16_t, 3>;

// A float position as a test point: each coordinate truncated toward zero,
// its low 16 bits kept.
inline TestPoint test_point(uint8_t* rdram, uint32_t position) {
    TestPoint point{};
    for (uint32_t axis = 0; axis < 3; axis++) {
        point[axis] = wrap_s16(trunc_to_s32(read_f32(rdram, position + 4 * axis)));
    }
    return point;
}
inline void write_point(uint8_t* rdram, uint32_t at, const TestPoint& point) {
    for (uint32_t axis = 0; axis < 3; axis++) {
        write_s16(rdram, at + 2 * axis, point[axis]);
    }
}

inline uint32_t hit_point(uint8_t* rdram, uint32_t p, uint32_t i) {
    return read(rdram, hitbox_of(p), hitbox_record::hit_points[i]);
}
inline float height_of(uint8_t* rdram, uint32_t position) { return read_f32(rdram, position + 4); }

// The offset point of a present offset node, else the hit point standing in
// for it.
inline uint32_t point_or(uint8_t* rdram, uint32_t p, Field<uint8_t> present, FieldArea<280> node, uint32_t fallback) {
    const uint32_t hitbox = hitbox_of(p);
    return read(rdram, hitbox, present) != 0 ? hitbox + node.offset + node_world_position : fallback;
}

} // namespace quellmar::fighting
