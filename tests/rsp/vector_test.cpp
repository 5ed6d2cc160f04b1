/*
 * Tests the RSP vector unit lane by lane. It covers how the sixteen element selectors shuffle the
 * second operand, and what each multiply family leaves in the lane results and in the 48-bit
 * per-lane accumulator. It also checks how add and subtract use and reset the carry and not-equal
 * flags, how the compares choose lanes, and that logic operations rewrite only the low 16 bits of
 * the accumulator. Each test builds its own VectorUnit, seeds the accumulator through
 * set_accumulator and the flags through the public flag arrays, then runs instructions on r128
 * operands. It checks the destination, the flags and the accumulator, read back through
 * accumulator() or vsar.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rsp/vector.h"

// The lane-by-lane build runs the same cases under its own suite names.
#ifdef RSP_VECTOR_SCALAR
#define SUITE(name) Scalar##name
#else
#define SUITE(name) name
#endif

namespace RSP {
namespace {

// Lane 0 takes the first value of the list, and the tables below index lanes the same way through
// .e.
r128 make(std::array<uint16_t, 8> e) {
    r128 v;
    v.e = e;
    return v;
}

// Takes an int so negative cases read naturally: -3 becomes 0xFFFD in every lane, the pattern a
// signed 16-bit lane holds.
r128 splat(int value) { return r128::broadcast(static_cast<uint16_t>(value)); }

// All eight flags false; flag arrays that an instruction clears are compared against this.
const std::array<bool, 8> no_flags{};

// Turns a negative int into its 16-bit pattern, e.g. u(-1) is 0xFFFF, so signed expectations can
// sit in uint16_t tables.
uint16_t u(int value) { return static_cast<uint16_t>(value); }

TEST(SUITE(VectorSelector), EverySelectorPicksItsElements) {
    const r128 source = make({10, 11, 12, 13, 14, 15, 16, 17});
    // Row n is what selector n makes of lanes 10..17. Selectors 0 and 1 keep the vector, 2 and 3
    // repeat the even or odd lane of each pair, and 4 to 7 repeat one lane of each group of four.
    // Selectors 8 to 15 broadcast lane selector - 8, e.g. selector 12 gives all 14s.
    const std::array<std::array<uint16_t, 8>, 16> expected = {{
        {10, 11, 12, 13, 14, 15, 16, 17},
        {10, 11, 12, 13, 14, 15, 16, 17},
        {10, 10, 12, 12, 14, 14, 16, 16},
        {11, 11, 13, 13, 15, 15, 17, 17},
        {10, 10, 10, 10, 14, 14, 14, 14},
        {11, 11, 11, 11, 15, 15, 15, 15},
        {12, 12, 12, 12, 16, 16, 16, 16},
        {13, 13, 13, 13, 17, 17, 17, 17},
        {10, 10, 10, 10, 10, 10, 10, 10},
        {11, 11, 11, 11, 11, 11, 11, 11},
        {12, 12, 12, 12, 12, 12, 12, 12},
        {13, 13, 13, 13, 13, 13, 13, 13},
        {14, 14, 14, 14, 14, 14, 14, 14},
        {15, 15, 15, 15, 15, 15, 15, 15},
        {16, 16, 16, 16, 16, 16, 16, 16},
        {17, 17, 17, 17, 17, 17, 17, 17},
    }};
    for (unsigned selector = 0; selector < 16; selector++) {
        EXPECT_EQ(source.select(selector).e, expected[selector]) << "selector " << selector;
    }
    // Adds and multiplies see the selected operand.
    for (unsigned selector = 0; selector < 16; selector++) {
        // With zero or one as the first operand, vadd, vmudh and vmudn give back the second
        // operand unchanged, so any mismatch shows the selector acting on vt inside those
        // instructions.
        VectorUnit vu;
        r128 sum;
        vu.vadd(sum, splat(0), source, selector);
        EXPECT_EQ(sum.e, expected[selector]) << "vadd selector " << selector;
        r128 product;
        vu.vmudh(product, splat(1), source, selector);
        EXPECT_EQ(product.e, expected[selector]) << "vmudh selector " << selector;
        vu.vmudn(product, splat(1), source, selector);
        EXPECT_EQ(product.e, expected[selector]) << "vmudn selector " << selector;
    }
}

// One row: an operation on lane 0 (other lanes equal) from a given
// accumulator, with the result and the accumulator after it.
struct MultiplyCase {
    const char* name;
    // Every instruction under test shares this signature: destination, vs, vt, then the element
    // selector, which the table always passes as 0 to keep the whole vector.
    void (VectorUnit::*op)(r128&, const r128&, const r128&, unsigned);
    // Loaded into all eight lanes before the call; acc_after is read from lane 0 only, since every
    // lane sees the same inputs.
    int64_t acc_before;
    int vs;
    int vt;
    // Expected in both lane 0 and lane 7.
    uint16_t result;
    int64_t acc_after;
};

TEST(SUITE(VectorMultiply), TableOfResultsAndAccumulators) {
    // vmulf 0.5*0.5: 0x4000*0x4000 = 0x10000000, doubled to 0x20000000, plus 0x8000 rounding gives
    // 0x20008000, whose bits 16..31 are the result 0x2000. vmacf saturates: the same doubled
    // 0x20000000, with no rounding term, is added to 0x7FFF0000, giving 0x9FFF0000; bits 16..47
    // are 0x9FFF, above 0x7FFF, so the result clamps. vmudh ignores the 99 already in the
    // accumulator: 300*200 = 60000 lands at bit 16 and clamps to 0x7FFF.
    const std::vector<MultiplyCase> cases = {
        // VMULF rounds and doubles; -1 times -1 is the one overflow.
        {"vmulf 0.5*0.5", &VectorUnit::vmulf, 0, 0x4000, 0x4000, 0x2000, 0x20008000},
        {"vmulf -1*-1", &VectorUnit::vmulf, 0, 0x8000, 0x8000, 0x7FFF, 0x80008000},
        {"vmulf rounds", &VectorUnit::vmulf, 0, 3, 0x7FFF, 3, 2 * 3 * 0x7FFF + 0x8000},
        {"vmulf negative", &VectorUnit::vmulf, 0, -3, 0x4000, u(-1), -3 * 0x8000 + 0x8000},
        {"vmacf adds", &VectorUnit::vmacf, 0x10000, 0x4000, 0x4000, 0x2001, 0x20010000},
        {"vmacf saturates", &VectorUnit::vmacf, 0x7FFF0000, 0x4000, 0x4000, 0x7FFF, 0x9FFF0000},
        {"vmacf negative", &VectorUnit::vmacf, -0x7FFF0000, -0x4000, 0x4000, 0x8000, -0x9FFF0000ll},
        {"vmudh", &VectorUnit::vmudh, 99, 300, 200, 0x7FFF, int64_t{60000} << 16},
        {"vmudh negative", &VectorUnit::vmudh, 0, -3, 5, u(-15), int64_t{-15} * 65536},
        {"vmadh sum", &VectorUnit::vmadh, int64_t{-20} << 16, 3, 5, u(-5), int64_t{-5} << 16},
        {"vmadh saturates low", &VectorUnit::vmadh, 0, -300, 200, 0x8000, int64_t{-60000} << 16},
        // The 48-bit accumulator wraps.
        {"vmadh wraps", &VectorUnit::vmadh, 0x7FFFFFFF0000, 0, 0, 0x7FFF, 0x7FFFFFFF0000},
        {"vmadh wrap over", &VectorUnit::vmadh, 0x7FFFFFFF0000, 1, 1, 0x8000, -0x800000000000},
        {"vmudm signed x unsigned", &VectorUnit::vmudm, 0, -2, 0x8000, u(-1), -0x10000},
        {"vmudm high bits", &VectorUnit::vmudm, 0, 0x1234, 0xFFFF, 0x1233, int64_t{0x1234} * 0xFFFF},
        {"vmadm saturates", &VectorUnit::vmadm, 0x7FFF0000, 0x7FFF, 0xFFFF, 0x7FFF,
         0x7FFF0000 + int64_t{0x7FFF} * 0xFFFF},
        {"vmudn unsigned x signed", &VectorUnit::vmudn, 0, 0xFFFF, -1, 1, -0xFFFF},
        {"vmudn low bits", &VectorUnit::vmudn, 0, 0x1234, 0x100, 0x3400, 0x123400},
        {"vmadn in range", &VectorUnit::vmadn, 0x12340000, 0x10, 0x10, 0x0100, 0x12340100},
        {"vmadn clamps above", &VectorUnit::vmadn, 0x7FFFFFFF, 1, 1, 0xFFFF, 0x80000000},
        {"vmadn clamps below", &VectorUnit::vmadn, -0x80000000ll, 1, -1, 0x0000, -0x80000001ll},
        {"vmadn largest", &VectorUnit::vmadn, 0x7FFFFFFE, 1, 1, 0xFFFF, 0x7FFFFFFF},
        {"vmudl", &VectorUnit::vmudl, 5, 0xFFFF, 0xFFFF, 0xFFFE, 0xFFFE},
        {"vmudl small", &VectorUnit::vmudl, 0, 0x8000, 0x0003, 1, 1},
    };
    // vmadn clamps above: 0x7FFFFFFF + 1 = 0x80000000, whose bits 16..47 are 32768, one past
    // 0x7FFF, so the low-part result clamps to 0xFFFF; vmadn largest stays at 0x7FFF there and
    // returns the true low 0xFFFF. vmudm high bits: 0x1234*0xFFFF = 0x1233EDCC, result 0x1233.
    for (const auto& c : cases) {
        VectorUnit vu;
        for (unsigned i = 0; i < 8; i++) {
            vu.set_accumulator(i, c.acc_before);
        }
        r128 out;
        (vu.*c.op)(out, splat(c.vs), splat(c.vt), 0);
        EXPECT_EQ(out.e[0], c.result) << c.name;
        EXPECT_EQ(out.e[7], c.result) << c.name;
        // Read back sign-extended from 48 bits, as the negative rows such as -0x9FFF0000 expect.
        EXPECT_EQ(vu.accumulator(0), c.acc_after) << c.name;
    }
}

// vsar copies one 16-bit slice of every lane's accumulator into the destination.
TEST(SUITE(VectorMultiply), AccumulatorPartsReadBack) {
    VectorUnit vu;
    for (unsigned i = 0; i < 8; i++) {
        vu.set_accumulator(i, -0x123456789ABCll);
    }
    r128 high;
    r128 middle;
    r128 low;
    vu.vsar(high, AccumulatorPart::High);
    vu.vsar(middle, AccumulatorPart::Middle);
    vu.vsar(low, AccumulatorPart::Low);
    // -0x123456789ABC as 48 bits is 0xEDCB_A987_6544.
    EXPECT_EQ(high, splat(0xEDCB));
    EXPECT_EQ(middle, splat(0xA987));
    EXPECT_EQ(low, splat(0x6544));
    EXPECT_EQ(vu.accumulator(0), -0x123456789ABCll);
}

// One VectorUnit runs vsubc, vsub and vadd in turn, so the flags each leaves feed the next.
TEST(SUITE(VectorAdd), CarryBorrowAndSaturation) {
    VectorUnit vu;
    for (unsigned i = 0; i < 8; i++) {
        vu.set_accumulator(i, 0x123400000000ll);
    }
    const r128 a = make({0x7FFF, 0x8000, 5, 5, 0xFFFF, 0, 3, 0x8000});
    const r128 b = make({1, 1, 5, 7, 0, 0xFFFF, 3, 0x7FFF});
    r128 d;
    // Carry is the unsigned borrow: lane 3 computes 5 - 7 = 0xFFFE and borrows, and lane 5
    // computes 0 - 0xFFFF = 1 and borrows, while lane 0 (0x7FFF - 1) and lane 7 (0x8000 - 0x7FFF)
    // do not. Not-equal is set in every lane except the equal pairs 2 and 6.
    vu.vsubc(d, a, b, 0);
    EXPECT_EQ(d, make({0x7FFE, 0x7FFF, 0, 0xFFFE, 0xFFFF, 1, 0, 1}));
    EXPECT_EQ(vu.carry, (std::array<bool, 8>{false, false, false, true, false, true, false, false}));
    EXPECT_EQ(vu.not_equal, (std::array<bool, 8>{true, true, false, true, true, true, false, true}));
    EXPECT_EQ(vu.accumulator(3), 0x12340000FFFEll); // only the low part changes

    // VSUB subtracts the borrow and clears the flags.
    r128 s;
    // Lanes 3 and 5 still hold vsubc's borrow, so 0 - 0 gives -1 there; lane 7's -32768 - 1 =
    // -32769 clamps to 0x8000.
    vu.vsub(s, make({0, 0, 0, 0, 0, 0, 0, u(-32768)}), make({0, 0, 0, 0, 0, 0, 0, 1}), 0);
    EXPECT_EQ(s, make({0, 0, 0, u(-1), 0, u(-1), 0, 0x8000}));
    EXPECT_EQ(vu.carry, no_flags);
    EXPECT_EQ(vu.not_equal, no_flags);

    // VADD adds the carry and saturates; the low accumulator holds the wrapped sum.
    vu.carry[1] = true;
    r128 sum;
    // Lane 0: 0x7FFF + 1 clamps to 0x7FFF with 0x8000 in the low accumulator. Lane 1 gets the same
    // from 0x7FFF + 0 + carry. Lane 2: -32768 + -1 clamps to 0x8000 while the low accumulator
    // wraps to 0x7FFF.
    vu.vadd(sum, make({0x7FFF, 0x7FFF, u(-32768), 1, 0, 0, 0, 0}), make({1, 0, u(-1), 2, 0, 0, 0, 0}), 0);
    EXPECT_EQ(sum, make({0x7FFF, 0x7FFF, 0x8000, 3, 0, 0, 0, 0}));
    EXPECT_EQ(vu.accumulator(0) & 0xFFFF, 0x8000);
    EXPECT_EQ(vu.accumulator(1) & 0xFFFF, 0x8000);
    EXPECT_EQ(vu.accumulator(2) & 0xFFFF, 0x7FFF);
    EXPECT_FALSE(vu.carry[1]);
}

TEST(SUITE(VectorCompare), VgeUsesTheFlagsOnEqualLanes) {
    VectorUnit vu;
    const r128 a = make({5, u(-5), 7, 7, 0x8000, 0x7FFF, 1, 2});
    const r128 b = make({3, 3, 7, 7, 0x7FFF, 0x8000, 1, 2});
    // Lane 3: borrow and not-equal both set make an equal lane lose.
    vu.carry[3] = true;
    vu.not_equal[3] = true;
    vu.carry[6] = true; // borrow alone does not
    r128 d;
    // Lanes 0, 1, 4 and 5 decide by signed value, so lane 4's 0x8000 (-32768) loses to 0x7FFF. The
    // equal lanes keep vs unless both flags are set, so lane 3 alone among them gets a false
    // compare bit.
    vu.vge(d, a, b, 0);
    EXPECT_EQ(d, make({5, 3, 7, 7, 0x7FFF, 0x7FFF, 1, 2}));
    EXPECT_EQ(vu.compare, (std::array<bool, 8>{true, false, true, false, false, true, true, true}));
    EXPECT_EQ(vu.carry, no_flags);
    EXPECT_EQ(vu.not_equal, no_flags);
    // The low accumulator takes each lane's chosen value.
    EXPECT_EQ(vu.accumulator(1) & 0xFFFF, 3);
}

TEST(SUITE(VectorCompare), VclWithClearFlagsIsAnUnsignedMinimum) {
    VectorUnit vu;
    const r128 a = make({5, 3, 0xFFFF, 0x8000, 0x7FFF, 0, 9, 9});
    const r128 b = make({3, 5, 0x7FFF, 0x7FFF, 0x8000, 0xFFFF, 9, 0});
    r128 d;
    // With all flags clear, each lane's clip bit is vs >= vt unsigned, and the lane takes vt where
    // it is set, else vs. Lane 3's 0x8000 beats 0x7FFF and yields 0x7FFF, while lane 5's 0 is
    // below 0xFFFF and stays 0.
    vu.vcl(d, a, b, 0);
    EXPECT_EQ(d, make({3, 3, 0x7FFF, 0x7FFF, 0x7FFF, 0, 9, 0}));
    EXPECT_EQ(vu.clip, (std::array<bool, 8>{true, false, true, true, false, false, true, true}));
    EXPECT_EQ(vu.carry, no_flags);
    EXPECT_EQ(vu.extension, no_flags);
}

TEST(SUITE(VectorLogic), AndXorKeepTheUpperAccumulator) {
    VectorUnit vu;
    for (unsigned i = 0; i < 8; i++) {
        vu.set_accumulator(i, 0x7FFF12345678ll);
    }
    r128 d;
    // 0xF0F0 & 0x3C3C = 0x3030 replaces only bits 0..15 of 0x7FFF12345678; bits 16..47 keep
    // 0x7FFF1234.
    vu.vand(d, splat(0xF0F0), splat(0x3C3C), 0);
    EXPECT_EQ(d, splat(0x3030));
    EXPECT_EQ(vu.accumulator(0), 0x7FFF12343030ll);
    // vxor likewise: 0xF0F0 ^ 0x3C3C = 0xCCCC in the lanes and in the low accumulator.
    vu.vxor(d, splat(0xF0F0), splat(0x3C3C), 0);
    EXPECT_EQ(d, splat(0xCCCC));
    EXPECT_EQ(vu.accumulator(0), 0x7FFF1234CCCCll);
}

} // namespace
} // namespace RSP
