// The table cosine, the table arctangent of a direction, the signed angle
// difference and the integer helpers beside them.

#include <bit>
#include <cmath>
#include <numbers>

#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "math_fixture.h"

namespace quellmar::test {
namespace {

using Angles = MathFixture;

// A float result is read from the f0 register.
float f0(morvex_context* ctx) { return ctx->f0.fl; }

// The angle is 0 along +z and 1024 along +x. Straight along -z gives +2048, so results run from
// -2047 to 2048. Only the direction counts: (1, 0) and (1000, 0) both give 1024, and the zero
// vector gives 0.
TEST_F(Angles, DirectionOfAVectorFromPlusZTowardsPlusX) {
    const struct {
        int32_t x, z, angle;
    } cases[] = {
        {0, 1, 0},     {1, 0, 1024},    {0, -1, 2048},        {-1, 0, -1024},
        {0, 0, 0},     {5, 5, 512},     {-5, -5, 512 - 2048}, {5, -5, 2048 - 512},
        {-5, 5, -512}, {1000, 0, 1024}, {-300, 0, -1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int32_t>(call(func_80012518, {static_cast<uint32_t>(c.x), static_cast<uint32_t>(c.z)})),
                  c.angle)
            << c.x << ", " << c.z;
    }
}

TEST_F(Angles, DirectionAgreesWithTheArctangentToTheTablesStep) {
    // Quotients are cut to 128 steps, so the angle is within a few units of
    // the exact one anywhere inside the game's ±32767 range.
    for (int32_t x = -32000; x <= 32000; x += 3571) {
        for (int32_t z = -32000; z <= 32000; z += 2903) {
            if (x == 0 && z == 0) continue;
            const double exact = std::atan2(x, z) * 4096.0 / (2.0 * std::numbers::pi);
            const int32_t got =
                static_cast<int32_t>(call(func_80012518, {static_cast<uint32_t>(x), static_cast<uint32_t>(z)}));
            EXPECT_NEAR(got, exact, 10.0) << x << ", " << z;
        }
    }
}

// The cosine comes from a quarter-wave table folded over the full turn. 4096 wraps to 1.0, and
// angles below 0 and above one turn are also checked.
TEST_F(Angles, CosineFoldsTheQuarterWaveTable) {
    call(func_80012978, {1024});
    EXPECT_EQ(std::bit_cast<uint32_t>(f0(ctx.get())), 0x80000000u) << "table[1024] negated is -0.0";
    call(func_80012978, {4096});
    EXPECT_EQ(f0(ctx.get()), 1.0f);
    call(func_80012978, {static_cast<uint32_t>(-1024)});
    EXPECT_EQ(std::bit_cast<uint32_t>(f0(ctx.get())), 0u) << "table[1024] itself";
    // The loop runs from -5000 to 9000, outside one turn at both ends, to check that those angles
    // fold correctly.
    for (int32_t angle = -5000; angle < 9000; angle += 77) {
        call(func_80012978, {static_cast<uint32_t>(angle)});
        EXPECT_NEAR(f0(ctx.get()), std::cos(angle * 2.0 * std::numbers::pi / 4096.0), 1e-6) << angle;
    }
}

// The result is the cosine times 4096, truncated toward zero and taken from the same table as
// table_cos. 0 gives 4096 and 2048 gives -4096.
TEST_F(Angles, FixedCosineTruncatesTheTimes4096Value) {
    EXPECT_EQ(static_cast<int32_t>(call(func_80012854, {0})), 4096);
    EXPECT_EQ(static_cast<int32_t>(call(func_80012854, {2048})), -4096);
    EXPECT_EQ(static_cast<int32_t>(call(func_80012854, {3072})), 0);
    // The argument is taken as a 16-bit angle.
    EXPECT_EQ(static_cast<int32_t>(call(func_80012854, {0xFC00})), 0) << "-1024 as a 16-bit angle is 3072";
    for (int32_t angle = 1; angle < 4096; angle += 41) {
        const double value = table_cos(memory, angle) * 4096.0;
        EXPECT_EQ(static_cast<int32_t>(call(func_80012854, {static_cast<uint32_t>(angle)})),
                  static_cast<int32_t>(std::trunc(value)))
            << angle;
    }
}

// The difference a - b is wrapped into -2048 to 2048, with both ends kept. For example, 3000 - 100
// = 2900 becomes 2900 - 4096 = -1196, and 0x1005 - 5 = 4096 becomes 0.
TEST_F(Angles, SignedDifferenceWrapsIntoHalfATurnEachWay) {
    const struct {
        int32_t a, b, d;
    } cases[] = {{0, 4095, 1},   {4095, 0, -1}, {2048, 0, 2048},  {0, 2048, -2048},
                 {0x1005, 5, 0}, {-1, 1, -2},   {100, -100, 200}, {3000, 100, -1196}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int32_t>(call(angle_diff, {static_cast<uint32_t>(c.a), static_cast<uint32_t>(c.b)})), c.d)
            << c.a << " - " << c.b;
    }
}

TEST_F(Angles, IntegerHelpers) {
    EXPECT_EQ(static_cast<int32_t>(call(abs_morvex, {static_cast<uint32_t>(-7)})), 7);
    EXPECT_EQ(static_cast<int32_t>(call(abs2, {static_cast<uint32_t>(-7)})), 7);
    EXPECT_EQ(call(abs_morvex, {0x80000000u}), 0x80000000u) << "the most negative value stays";
    // lerp16 gives y0 plus ((x - x0) * slope) >> 16. For example, (41 - 40) * 0x10000 >> 16 = 1.
    EXPECT_EQ(static_cast<int32_t>(call(lerp16, {40, 40, 17, 0x30000})), 17) << "x = x0 gives y0";
    EXPECT_EQ(static_cast<int32_t>(call(lerp16, {41, 40, 0, 0x10000})), 1);
    EXPECT_EQ(static_cast<int32_t>(call(lerp16, {36, 40, 10, 0x8000})), 8) << "(-4 * 0.5) shifted arithmetically";
    EXPECT_EQ(call(func_80012450, {123}), 8u);
}

} // namespace
} // namespace quellmar::test
