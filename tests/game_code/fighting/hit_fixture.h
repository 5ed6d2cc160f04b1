#pragma once
// Two fighters with hit points for the hit code: each hit point, offset point
// and the root a float position of the test's choosing, the squared radii,
// and the fighters' positions and yaws.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "fighter_fixture.h"

namespace quellmar::test {

enum class Offset { a, b, c, d, e };

class HitFixture : public FighterFixture {
protected:
    void SetUp() override;

    uint32_t hitbox(uint32_t player) const { return fighter[player].p + 0x198; }
    // Hit point i (0 to 6), hit point 7 (i = 7) or the root (i = 8).
    void set_point(uint32_t player, uint32_t i, float x, float y, float z);
    uint32_t point_address(uint32_t player, uint32_t i) const;
    void set_offset(uint32_t player, Offset which, float x, float y, float z);
    uint32_t offset_address(uint32_t player, Offset which) const;
    void set_radii(uint32_t player, int32_t inner, int32_t outer);
    void set_position(uint32_t player, int32_t x, int32_t y, int32_t z);
    void set_yaw(uint32_t player, int16_t yaw);
    void set_my_flags(uint32_t player, uint32_t flags);
};

} // namespace quellmar::test
