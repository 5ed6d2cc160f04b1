// Projectiles of opposite sides meeting through the object framework's
// collision test: both explode into their impacts; one side's never meet; an
// impact is touched without a callback of its own.

#include <gtest/gtest.h>

#include <vector>

#include "game_kernel/functions.h"
#include "projectile_impact_fixture.h"

namespace quellmar::test {
namespace {

using namespace quellmar::fighting;

TEST_F(ProjectileImpact, ProjectilesOfOppositeSidesExplodeTogether) {
    auto link = [&](std::vector<uint32_t> list) {
        memory.set_u32(kernel::object_list.address, list.empty() ? 0 : list[0]);
        for (size_t i = 0; i < list.size(); i++) {
            set(list[i], game_object::next, i + 1 < list.size() ? list[i + 1] : 0);
        }
    };
    const uint32_t a = shoot(0, 1000, -100, 0);
    const uint32_t b = shoot(1, 1500, -100, 0); // 500 apart: touching at 300 + 300
    link({a, b});
    call(check_object_collisions, {a});
    EXPECT_TRUE(removed(a));
    EXPECT_TRUE(removed(b));
    for (const uint32_t x : {a, b}) {
        EXPECT_EQ(field(x, game_object::class_mask), 0);
        EXPECT_EQ(field(x, game_object::test_mask), 0);
        EXPECT_EQ(field(x, game_object::callback_flags), 0xA);
    }
    ASSERT_EQ(made.size(), 4u);
    EXPECT_EQ(made[2].position, (std::array<int32_t, 3>{1000, -100, 0}));
    EXPECT_EQ(made[3].position, (std::array<int32_t, 3>{1500, -100, 0}));
    EXPECT_EQ(field(made[2].object, game_object::test_mask), 2);
    EXPECT_EQ(field(made[3].object, game_object::class_mask), 2);
    EXPECT_EQ(field(impact_template(0), projectile_template::lifetime), 16) << "an explosion is set up as blocked";

    // Two projectiles of one side never meet.
    SetUp();
    const uint32_t c = shoot(0, 1000, -100, 0);
    const uint32_t d = shoot(0, 1000, -100, 0);
    link({c, d});
    call(check_object_collisions, {c});
    EXPECT_FALSE(removed(c));
    EXPECT_FALSE(removed(d));

    // A projectile touching an enemy impact explodes; the impact stays.
    SetUp();
    const uint32_t e = shoot(0, 0, -100, 0);
    const uint32_t enemy = shoot(1, 0, -100, 0);
    call(projectile_impact_explosion, {enemy});
    const uint32_t enemy_impact = made.back().object;
    link({e, enemy_impact});
    call(check_object_collisions, {e});
    EXPECT_TRUE(removed(e));
    EXPECT_FALSE(removed(enemy_impact));

    // At its removal a projectile does nothing more.
    SetUp();
    const uint32_t f = shoot(0, 0, -100, 0);
    set(f, game_object::notice_flags, 8);
    call(projectile_on_impact, {f, 0});
    EXPECT_FALSE(removed(f));
    EXPECT_EQ(made.size(), 1u);
}

} // namespace
} // namespace quellmar::test
