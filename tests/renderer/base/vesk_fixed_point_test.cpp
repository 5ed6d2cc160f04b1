/*
 * Tests FixedRect and FixedMatrix. FixedRect holds left, top, right and bottom integers whose
 * pixel edges are the value divided by 4 with chosen rounding. A rectangle with left past right
 * counts as null; the tests cover merge, containment, intersection and scaling. FixedMatrix reads
 * a 16.16 fixed-point matrix stored as sixteen integer halves followed by sixteen fraction halves.
 * It can also replace one half of a single element in a float matrix.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "vesk_base/vesk_fixed_matrix.h"
#include "vesk_base/vesk_fixed_rect.h"

using namespace Vesk;

namespace {

FixedRect nullRect() {
    FixedRect r;
    r.reset();
    return r;
}

} // namespace

TEST(VeskFixedRect, NullEmptyAndMerge) {
    FixedRect r = nullRect();
    EXPECT_TRUE(r.isNull());
    EXPECT_TRUE(r.isEmpty());
    r.merge({0, 0, 40, 40});
    EXPECT_EQ(r, FixedRect(0, 0, 40, 40));
    r.merge(nullRect());
    EXPECT_EQ(r, FixedRect(0, 0, 40, 40));
    EXPECT_TRUE(FixedRect(0, 0, 0, 8).isEmpty());
    EXPECT_FALSE(FixedRect(0, 0, 0, 8).isNull());
    EXPECT_TRUE(FixedRect(4, 0, 0, 8).isNull());
}

// Rounding up, 8 / 4 gives 2 and 9 / 4 gives 3. Rounding down, 1 gives 0 and -1 gives -1. The
// extremes give ±2^29 without overflow.
TEST(VeskFixedRect, EdgeRounding) {
    struct Case {
        int32_t value;
        bool roundUp;
        int32_t pixel;
    } cases[] = {{1, true, 1},
                 {1, false, 0},
                 {-1, false, -1},
                 {-1, true, 0},
                 {8, true, 2},
                 {9, true, 3},
                 {INT32_MAX, true, 536870912},
                 {INT32_MIN, false, -536870912}};
    for (const Case& c : cases) {
        const FixedRect r(c.value, c.value, c.value, c.value);
        EXPECT_EQ(r.left(c.roundUp), c.pixel) << c.value;
        EXPECT_EQ(r.bottom(c.roundUp), c.pixel) << c.value;
    }
    // Left 1 rounded down gives 0 and right 9 rounded up gives 3, so the width is 3. Top 1 rounded
    // up gives 1 and bottom 9 rounded down gives 2, so the height is 1.
    EXPECT_EQ(FixedRect(1, 0, 9, 4).width(false, true), 3);
    EXPECT_EQ(FixedRect(0, 1, 4, 9).height(true, false), 1);
}

TEST(VeskFixedRect, ContainsIntersectionInsideAndScale) {
    const FixedRect a(0, 0, 8, 8);
    // Containment includes the right and bottom edges.
    EXPECT_TRUE(a.contains(8, 8));
    EXPECT_TRUE(a.contains(0, 0));
    EXPECT_FALSE(a.contains(9, 0));
    EXPECT_FALSE(nullRect().contains(0, 0));
    const FixedRect apart = a.intersection({16, 16, 24, 24});
    // Disjoint rectangles intersect to a left past right, which counts as null.
    EXPECT_EQ(apart, FixedRect(16, 16, 8, 8));
    EXPECT_TRUE(apart.isNull());
    EXPECT_EQ(a.intersection({4, 2, 12, 6}), FixedRect(4, 2, 8, 6));
    EXPECT_EQ(a.intersection(nullRect()), nullRect());
    EXPECT_TRUE(a.fullyInside({0, 0, 8, 8}));
    EXPECT_TRUE(a.fullyInside({1, 1, 7, 7}));
    EXPECT_FALSE(a.fullyInside({1, 1, 9, 7}));
    // Edges round outward to pixels before scaling. For (1, 1, 5, 5), pixels 0 and 2 times 2 give
    // 0 and 4, which is 0 to 16 in value units.
    EXPECT_EQ(FixedRect(1, 1, 5, 5).scaled(2.0f, 2.0f), FixedRect(0, 0, 16, 16));
    EXPECT_EQ(FixedRect(4, 8, 8, 12).scaled(1.5f, 0.5f), FixedRect(4, 4, 12, 8));
}

TEST(VeskFixedMatrix, ReadsTheSwappedHalvesOfRdramWords) {
    // Element (r, c) = r * 4 + c + 0.5, laid out as the N64 stores it: big-endian
    // words of two halves, read back as host words.
    uint16_t n64[32];
    for (int e = 0; e < 16; e++) {
        // Element e is e + 0.5 in 16.16 form. Its high half goes to the first sixteen entries and
        // its low half to the last sixteen.
        const int32_t fixed = (e << 16) | 0x8000;
        n64[e] = uint16_t(uint32_t(fixed) >> 16);
        n64[16 + e] = uint16_t(fixed & 0xFFFF);
    }
    uint32_t words[16];
    for (int w = 0; w < 16; w++) words[w] = (uint32_t(n64[w * 2]) << 16) | n64[w * 2 + 1];
    FixedMatrix fixed;
    std::memcpy(&fixed, words, sizeof(words));
    const hlsl::float4x4 m = fixed.toMatrix4x4();
    for (uint32_t r = 0; r < 4; r++) {
        for (uint32_t c = 0; c < 4; c++) EXPECT_EQ(m[r][c], float(r * 4 + c) + 0.5f) << r << "," << c;
    }
    EXPECT_EQ(FixedMatrix::fixedToFloat(-1, 0x8000), -0.5f);
    // 32767 + 65535 / 65536 rounds to 32768.0 in a float.
    EXPECT_EQ(FixedMatrix::fixedToFloat(0x7FFF, 0xFFFF), 32768.0f);
}

// Worked cases. -1.25 is integer -2 plus fraction 0.75, so clearing the fraction leaves -2. 1e12
// saturates to integer 32767. NaN acts as 0, so setting the integer half to 2 gives 2.0. m[0][0]
// checks that other elements are untouched.
TEST(VeskFixedMatrix, ModifyReplacesOneHalf) {
    struct Case {
        float start;
        bool integerHalf;
        uint16_t value;
        float expected;
        // clang-format off
    } cases[] = {
        {1.25f, true, 3, 3.25f},
        {-1.25f, false, 0, -2.0f},
        {0.5f, true, uint16_t(-1), -0.5f},
        {1e12f, false, 0, 32767.0f},   // saturates to INT32_MAX first
        {NAN, true, 2, 2.0f},
    };
    // clang-format on
    for (const Case& c : cases) {
        hlsl::float4x4 m = hlsl::float4x4::identity();
        m[2][1] = c.start;
        if (c.integerHalf) {
            FixedMatrix::modifyMatrix4x4Integer(m, 2, 1, int16_t(c.value));
        } else {
            FixedMatrix::modifyMatrix4x4Fraction(m, 2, 1, c.value);
        }
        EXPECT_EQ(m[2][1], c.expected) << c.start;
        EXPECT_EQ(m[0][0], 1.0f);
    }
}
