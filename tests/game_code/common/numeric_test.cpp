/*
 * The tests check the game_common numeric helpers against VR4300 and MIPS FPU results. Float and
 * double truncation is compared case by case with TRUNC.W.S and TRUNC.W.D run in a MIPS program
 * under qemu, and the output lines come back in case order. The other tests use fixed expected
 * values for 64-bit truncation, half-away rounding, division by zero or overflow, and narrowing
 * wraps. Most cases are inputs whose C++ conversion or division is undefined.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "game_common/numeric.h"
#include "morvex_test/mips_oracle.h"

namespace quellmar {
namespace {

// Float inputs whose truncation C++ leaves undefined, and ordinary ones around
// the edges of the 32-bit range.
// clang-format off
const std::vector<uint32_t> float_cases = {
    0x00000000u, 0x80000000u, 0x3FC00000u /* 1.5 */, 0xBFC00000u /* -1.5 */, 0x3F7FFFFFu,
    0x4EFFFFFFu /* 2^31 - 128 */, 0x4F000000u /* 2^31 */, 0xCF000000u /* -2^31 */, 0xCF000001u,
    0x7F800000u /* +inf */, 0xFF800000u /* -inf */, 0x7FC00000u /* NaN */, 0xFFBFFFFFu /* -NaN */,
    0x7F7FFFFFu, 0xFF7FFFFFu, 0x00000001u,
};
// clang-format on
// clang-format off
const std::vector<uint64_t> double_cases = {
    0x41DFFFFFFFFFFFFFull /* just below 2^31 */, 0x41E0000000000000ull /* 2^31 */,
    0xC1E0000000000000ull /* -2^31 */, 0xC1E0000000100000ull /* -2^31 - 0.5 */,
    0xC1E0000000200000ull /* -2^31 - 1 */, 0x7FF8000000000000ull, 0xFFF0000000000000ull,
    0x3FE0000000000000ull /* 0.5 */,
};
// clang-format on

// TRUNC.W.S and TRUNC.W.D as the MIPS FPU does them (exceptions off, as on
// the N64), under qemu.
std::vector<uint32_t> mips_truncations() {
    // The case tables are embedded in the program as hex literals, so the guest sees the same bit
    // patterns the host later feeds to trunc_to_s32.
    std::ostringstream program;
    program << "#include \"prelude.h\"\n";
    program << "static const unsigned int floats[] = {";
    for (uint32_t bits : float_cases) program << "0x" << std::hex << bits << "u,";
    program << "};\nstatic const unsigned long long doubles[] = {";
    for (uint64_t bits : double_cases) program << "0x" << std::hex << bits << "ull,";
    program << R"(};
int test_main(void) {
    for (unsigned i = 0; i < sizeof(floats) / sizeof(floats[0]); i++) {
        union { unsigned int u; float f; } in = {floats[i]};
        int out;
        __asm__ volatile("trunc.w.s $f4, %1\n\tmfc1 %0, $f4" : "=r"(out) : "f"(in.f) : "$f4");
        put_hex32(out); put_text("\n");
    }
    for (unsigned i = 0; i < sizeof(doubles) / sizeof(doubles[0]); i++) {
        union { unsigned long long u; double d; } in = {doubles[i]};
        int out;
        __asm__ volatile("trunc.w.d $f4, %1\n\tmfc1 %0, $f4" : "=r"(out) : "f"(in.d) : "$f4");
        put_hex32(out); put_text("\n");
    }
    return 0;
}
)";
    std::string failure;
    // EXPECT rather than ASSERT, because gtest's ASSERT needs a void function. On failure the
    // results stay empty, which then fails the size check in the test.
    auto run = morvex::test::run_mips_program(program.str(), morvex::test::MipsAbi::O32, &failure);
    EXPECT_TRUE(run.has_value()) << failure;
    std::vector<uint32_t> results;
    if (run) {
        std::istringstream lines(run->output);
        std::string line;
        while (std::getline(lines, line)) results.push_back(static_cast<uint32_t>(std::stoul(line, nullptr, 16)));
    }
    return results;
}

TEST(Numeric, TruncationMatchesTheMipsFpu) {
    const std::vector<uint32_t> expected = mips_truncations();
    // The test indexes expected by case position, so the counts must match before any comparison.
    ASSERT_EQ(expected.size(), float_cases.size() + double_cases.size());
    for (size_t i = 0; i < float_cases.size(); i++) {
        EXPECT_EQ(static_cast<uint32_t>(trunc_to_s32(std::bit_cast<float>(float_cases[i]))), expected[i])
            << "float 0x" << std::hex << float_cases[i];
    }
    for (size_t i = 0; i < double_cases.size(); i++) {
        // The double results follow the float results in the program's output, hence the offset.
        EXPECT_EQ(static_cast<uint32_t>(trunc_to_s32(std::bit_cast<double>(double_cases[i]))),
                  expected[float_cases.size() + i])
            << "double 0x" << std::hex << double_cases[i];
    }
}

TEST(Numeric, SixtyFourBitTruncationSaturatesToTheDefault) {
    // Every out-of-range input gives INT64_MAX, even negative infinity. -2^63 is exactly in range
    // and gives INT64_MIN. -2.75f truncates toward zero to -2.
    constexpr int64_t invalid = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(trunc_to_s64(-9223372036854775808.0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(trunc_to_s64(9223372036854775808.0), invalid);
    EXPECT_EQ(trunc_to_s64(std::nan("")), invalid);
    EXPECT_EQ(trunc_to_s64(-INFINITY), invalid);
    EXPECT_EQ(trunc_to_s64(-2.75f), -2);
}

TEST(Numeric, RoundingAddsHalfInTheValuesOwnPrecision) {
    struct Case {
        float value;
        int32_t expected;
    };
    // Half is added in the input's own type. For 0.49999997f, which is 0.5 - 2^-25, the float sum
    // 1 - 2^-25 lies halfway between floats and rounds to even, 1.0f, so the result is 1. A
    // negative half moves away from zero, so -2.5 gives -3. Infinity gives 0x7FFFFFFF.
    for (const Case& c : {Case{0.5f, 1}, Case{-0.5f, -1}, Case{1.49f, 1}, Case{-2.5f, -3}, Case{0.49999997f, 1},
                          Case{-0.0f, 0}, Case{INFINITY, 0x7FFFFFFF}}) {
        EXPECT_EQ(round_half_away_s32(c.value), c.expected) << c.value;
    }
    // As a double the same sum stays below 1 and truncates to 0.
    EXPECT_EQ(round_half_away_s32(static_cast<double>(0.49999997f)), 0) << "a double keeps its own precision";
}

TEST(Numeric, DivisionGivesTheVr4300Results) {
    struct Case {
        int32_t dividend, divisor, quotient, remainder;
    };
    // Division by zero gives quotient -1 for a non-negative dividend and 1 for a negative one,
    // with the dividend as remainder. INT32_MIN / -1 wraps to INT32_MIN with remainder 0.
    for (const Case& c : {Case{7, 2, 3, 1}, Case{-7, 2, -3, -1}, Case{5, 0, -1, 5}, Case{0, 0, -1, 0},
                          Case{-5, 0, 1, -5}, Case{INT32_MIN, -1, INT32_MIN, 0}}) {
        const Division<int32_t> result = divide_s32(c.dividend, c.divisor);
        EXPECT_EQ(result.quotient, c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(result.remainder, c.remainder) << c.dividend << " % " << c.divisor;
    }
    // Unsigned division by zero gives an all-ones quotient and keeps the dividend as the
    // remainder.
    EXPECT_EQ(divide_u32(0x80000000u, 0).quotient, 0xFFFFFFFFu);
    EXPECT_EQ(divide_u32(0x80000000u, 0).remainder, 0x80000000u);
    EXPECT_EQ(divide_u32(0xFFFFFFFFu, 16).quotient, 0x0FFFFFFFu);
}

TEST(Numeric, NarrowWrapsKeepTheLowBits) {
    // Only the low bits survive. 0x180 keeps 0x80, which is -128 as signed, and 0x18000 keeps
    // 0x8000, which is -32768.
    EXPECT_EQ(wrap_u8(0x1FF), 0xFF);
    EXPECT_EQ(wrap_s8(0x180), -128);
    EXPECT_EQ(wrap_u16(-1), 0xFFFF);
    EXPECT_EQ(wrap_s16(0x18000u), -32768);
    // bits_of and float_of must round-trip a float's bit pattern exactly.
    EXPECT_EQ(float_of(bits_of(-2.5f)), -2.5f);
}

} // namespace
} // namespace quellmar
