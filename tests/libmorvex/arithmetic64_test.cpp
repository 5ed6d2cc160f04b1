// The 64-bit helpers against libgcc's routines run under qemu-mips, plus the
// results at the edges where libgcc traps or leaves the result undefined, which
// are checked against the runtime's own rule.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "morvex/arithmetic64.h"
#include "morvex/cpu_state.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/mips_oracle.h"

namespace morvex::test {
namespace {

// Includes zero, one, minus ten (0xFFFFFFFFFFFFFFF6), the signed and unsigned extremes, and values
// whose halves cross the 32-bit boundary.
const uint64_t operands_x[] = {0,
                               1,
                               10,
                               0xFFFFFFFFFFFFFFF6ull,
                               0x8000000000000000ull,
                               0x7FFFFFFFFFFFFFFFull,
                               0xFFFFFFFFFFFFFFFFull,
                               0x123456789ABCDEF0ull,
                               0x00000001FFFFFFFFull,
                               0xFFFFFFFF00000000ull,
                               0x0000000080000000ull};
// No divisor is zero, because libgcc traps there; EdgesWhereTheHostWouldTrap checks division by
// zero separately.
const uint64_t operands_y[] = {1,
                               3,
                               0xFFFFFFFFFFFFFFFFull,
                               0x100000000ull,
                               7,
                               0x8000000000000000ull,
                               0xFFFFFFFFull,
                               0xFFFFFFFFFFFFFFFDull,
                               0x7FFFFFFFFFFFFFFFull};
// 32 and 33 make shifts move bits across the two register halves; 63 is the largest count used
// here.
const uint32_t shift_counts[] = {0, 1, 31, 32, 33, 63};
// 16777217 is 2^24 + 1, which no float holds exactly. -9223372036854775808 is -2^63, which a float
// holds exactly.
const float float_operands[] = {
    -2.75f, 2.75f, 0.5f, -0.5f, 0.0f, 1e10f, -1e18f, 9.2e18f, -9.2e18f, 16777217.0f, -9223372036854775808.0f};

// Host results are compared as text with the guest's lines, so each value is written as
// fixed-width hex. The buffer holds 16 digits plus the terminator, so digits must not exceed 16.
std::string hex(uint64_t value, int digits) {
    char text[17];
    std::snprintf(text, sizeof(text), "%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

// Emits a C array for the guest program. Floats are written as their bit patterns, so the guest
// starts from exactly the same values without parsing decimal literals.
template <typename T, size_t N>
std::string c_array(const char* type, const char* name, const T (&values)[N]) {
    std::ostringstream out;
    out << "static const " << type << ' ' << name << "[" << N << "] = {";
    for (T value : values) {
        if constexpr (std::is_same_v<T, float>) {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            out << "0x" << std::hex << bits << "u, ";
        } else {
            out << "0x" << std::hex << static_cast<unsigned long long>(value) << "ull, ";
        }
    }
    out << "};\n";
    return out.str();
}

// Builds the guest C program. It walks the same tables in the same loop order as the host loop in
// AgreesWithLibgcc, writing one line per row, so the two outputs can be compared line by line.
std::string reference_program() {
    std::string text = "#include \"prelude.h\"\n";
    text += R"(
typedef unsigned long long u64;
typedef long long s64;
u64 __udivdi3(u64, u64);
s64 __divdi3(s64, s64);
u64 __umoddi3(u64, u64);
s64 __muldi3(s64, s64);
u64 __lshrdi3(u64, int);
u64 __ashldi3(u64, int);
double __floatundidf(u64);
float __floatundisf(u64);
float __floatdisf(s64);
s64 __fixsfdi(float);
static void put_double(double d) { union { double d; u64 u; } v; v.d = d; put_hex64(v.u); put_text(" "); }
static void put_float(float f) { union { float f; unsigned u; } v; v.f = f; put_hex32(v.u); put_text(" "); }
static void put_u64(u64 u) { put_hex64(u); put_text(" "); }
)";
    text += c_array("u64", "xs", operands_x);
    text += c_array("u64", "ys", operands_y);
    text += c_array("unsigned", "shifts", shift_counts);
    text += c_array("unsigned", "float_bits", float_operands);
    text += R"(
#define COUNT(a) (sizeof(a) / sizeof(a[0]))
int test_main(void) {
    for (unsigned i = 0; i < COUNT(xs); i++) {
        for (unsigned j = 0; j < COUNT(ys); j++) {
            put_u64(__udivdi3(xs[i], ys[j]));
            put_u64((u64)__divdi3((s64)xs[i], (s64)ys[j]));
            put_u64(__umoddi3(xs[i], ys[j]));
            put_u64((u64)__muldi3((s64)xs[i], (s64)ys[j]));
            put_text("\n");
        }
        for (unsigned j = 0; j < COUNT(shifts); j++) {
            put_u64(__lshrdi3(xs[i], (int)shifts[j]));
            put_u64(__ashldi3(xs[i], (int)shifts[j]));
            put_text("\n");
        }
        put_double(__floatundidf(xs[i]));
        put_float(__floatundisf(xs[i]));
        put_float(__floatdisf((s64)xs[i]));
        put_text("\n");
    }
    for (unsigned i = 0; i < COUNT(float_bits); i++) {
        union { unsigned u; float f; } v; v.u = float_bits[i];
        put_u64((u64)__fixsfdi(v.f));
        put_text("\n");
    }
    return 0;
}
)";
    return text;
}

class Arithmetic64 : public ::testing::Test {
protected:
    // Operands go in with junk in the upper register halves, which the helpers
    // must ignore.
    uint64_t call(morvex_func_t* helper, uint64_t x, uint64_t y) {
        ctx_->r4 = 0xDEAD000000000000ull | (x >> 32);
        ctx_->r5 = 0xBEEF000000000000ull | (x & 0xFFFFFFFFu);
        ctx_->r6 = 0x1234000000000000ull | (y >> 32);
        ctx_->r7 = 0x5678000000000000ull | (y & 0xFFFFFFFFu);
        helper(nullptr, ctx_.get());
        EXPECT_EQ(ctx_->r2, sext32(static_cast<uint32_t>(ctx_->r2))) << "v0 is sign-extended";
        EXPECT_EQ(ctx_->r3, sext32(static_cast<uint32_t>(ctx_->r3))) << "v1 is sign-extended";
        return (ctx_->r2 << 32) | static_cast<uint32_t>(ctx_->r3);
    }
    uint64_t double_bits(morvex_func_t* helper, uint64_t x) {
        call_conversion(helper, x);
        return ctx_->f0.u64;
    }
    uint32_t float_bits(morvex_func_t* helper, uint64_t x) {
        call_conversion(helper, x);
        EXPECT_EQ(ctx_->f0.u32h, 0x55555555u) << "upper half of f0 is left as it was";
        return ctx_->f0.u32l;
    }
    uint64_t float_to_ll(float value) {
        std::memcpy(&ctx_->f12.u32l, &value, sizeof(value));
        // The upper half of f12 is set to all ones, so only its low 32 bits may feed the
        // conversion.
        ctx_->f12.u32h = 0xFFFFFFFFu;
        ctx_->r4 = ctx_->r5 = ctx_->r6 = ctx_->r7 = 0;
        __f_to_ll_morvex(nullptr, ctx_.get());
        return (ctx_->r2 << 32) | static_cast<uint32_t>(ctx_->r3);
    }

    std::unique_ptr<morvex_context> ctx_ = make_context();

private:
    void call_conversion(morvex_func_t* helper, uint64_t x) {
        // f0 is prefilled with a known pattern, so float_bits can check that a single-precision
        // result leaves the upper half unchanged.
        ctx_->f0.u64 = 0x5555555555555555ull;
        ctx_->r4 = x >> 32;
        ctx_->r5 = x & 0xFFFFFFFFu;
        helper(nullptr, ctx_.get());
    }
};

TEST_F(Arithmetic64, AgreesWithLibgcc) {
    std::string failure;
    auto run = run_mips_program(reference_program(), MipsAbi::O32, &failure);
    ASSERT_TRUE(run.has_value()) << failure;
    ASSERT_EQ(run->exit_status, 0) << run->diagnostic;

    std::string host;
    for (uint64_t x : operands_x) {
        for (uint64_t y : operands_y) {
            host += hex(call(__udivdi3_morvex, x, y), 16) + " ";
            host += hex(call(__divdi3_morvex, x, y), 16) + " ";
            host += hex(call(__umoddi3_morvex, x, y), 16) + " ";
            host += hex(call(__ll_mul_morvex, x, y), 16) + " \n";
            // The second set of entry points must agree with the libgcc-named ones. They are
            // compared directly, since the guest program has no counterpart for them.
            EXPECT_EQ(call(__ull_div_morvex, x, y), call(__udivdi3_morvex, x, y));
            EXPECT_EQ(call(__ll_div_morvex, x, y), call(__divdi3_morvex, x, y));
            EXPECT_EQ(call(__ull_rem_morvex, x, y), call(__umoddi3_morvex, x, y));
        }
        for (uint32_t shift : shift_counts) {
            host += hex(call(__ull_rshift_morvex, x, shift), 16) + " ";
            host += hex(call(__ll_lshift_morvex, x, shift), 16) + " \n";
        }
        host += hex(double_bits(__ull_to_d_morvex, x), 16) + " ";
        host += hex(float_bits(__ull_to_f_morvex, x), 8) + " ";
        host += hex(float_bits(__ll_to_f_morvex, x), 8) + " \n";
    }
    for (float value : float_operands) {
        host += hex(float_to_ll(value), 16) + " \n";
    }

    std::istringstream expected_lines(run->output);
    std::istringstream host_lines(host);
    std::string expected_line;
    std::string host_line;
    int line = 0;
    // Compared line by line, so a mismatch reports the line; a shorter or longer host output fails
    // on its own.
    while (std::getline(expected_lines, expected_line)) {
        ASSERT_TRUE(std::getline(host_lines, host_line)) << "host output ends at line " << line;
        EXPECT_EQ(host_line, expected_line) << "line " << line;
        line++;
    }
    EXPECT_FALSE(std::getline(host_lines, host_line)) << "host output has extra lines";
}

TEST_F(Arithmetic64, EdgesWhereTheHostWouldTrap) {
    const uint64_t int64_min = 0x8000000000000000ull;
    // INT64_MIN / -1 overflows, and the runtime returns INT64_MIN.
    EXPECT_EQ(call(__divdi3_morvex, int64_min, ~0ull), int64_min);
    EXPECT_EQ(call(__ll_div_morvex, int64_min, ~0ull), int64_min);
    for (uint64_t x : operands_x) {
        // Division by zero gives a quotient of 0, and the remainder gives back the dividend.
        EXPECT_EQ(call(__udivdi3_morvex, x, 0), 0u);
        EXPECT_EQ(call(__divdi3_morvex, x, 0), 0u);
        EXPECT_EQ(call(__ull_div_morvex, x, 0), 0u);
        EXPECT_EQ(call(__ll_div_morvex, x, 0), 0u);
        EXPECT_EQ(call(__umoddi3_morvex, x, 0), x);
        EXPECT_EQ(call(__ull_rem_morvex, x, 0), x);
    }
    // Shift counts use only their low six bits.
    EXPECT_EQ(call(__ull_rshift_morvex, 0x8000000000000000ull, 64), 0x8000000000000000ull);
    EXPECT_EQ(call(__ull_rshift_morvex, 0x8000000000000000ull, 65), 0x4000000000000000ull);
    // The count's low bits are 0x41 = 65, and 65 & 63 = 1, so 1 shifts to 2.
    EXPECT_EQ(call(__ll_lshift_morvex, 1, 0xFFFFFFFF00000041ull), 2u);
}

TEST_F(Arithmetic64, DocumentedExamples) {
    // -10 / 3 truncates to -3. The low half 0xFFFFFFFD comes back sign-extended in r3, and the
    // high half of -3 (all ones) in r2.
    call(__ll_div_morvex, 0xFFFFFFFFFFFFFFF6ull, 3);
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ctx_->r3, 0xFFFFFFFFFFFFFFFDull);
    double d;
    // 2^64 - 1 does not fit in a double's 53 bits and rounds up to 2^64.
    uint64_t bits = double_bits(__ull_to_d_morvex, ~0ull);
    std::memcpy(&d, &bits, sizeof(d));
    EXPECT_EQ(d, 18446744073709551616.0);
    // Truncation toward zero turns -2.75 into -2, which is 0xFFFFFFFE sign-extended in r3.
    float_to_ll(-2.75f);
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ctx_->r3, 0xFFFFFFFFFFFFFFFEull);
}

TEST_F(Arithmetic64, FloatToIntegerSaturatesAndMapsNanToZero) {
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(float_to_ll(std::nanf("")), 0u);
    EXPECT_EQ(float_to_ll(infinity), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(float_to_ll(-infinity), 0x8000000000000000ull);
    // This float is 2^63, one past the largest signed value, so it saturates.
    EXPECT_EQ(float_to_ll(9223372036854775808.0f), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(float_to_ll(1e30f), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_EQ(float_to_ll(-1e30f), 0x8000000000000000ull);
}

TEST_F(Arithmetic64, ConversionsRoundInTheGameRoundingMode) {
    // 2^64 - 1 lies between the two floats 2^64 - 2^40 and 2^64.
    set_cop1_cs(0);
    EXPECT_EQ(float_bits(__ull_to_f_morvex, ~0ull), 0x5F800000u);
    set_cop1_cs(1);
    EXPECT_EQ(float_bits(__ull_to_f_morvex, ~0ull), 0x5F7FFFFFu);
    EXPECT_EQ(float_bits(__ll_to_f_morvex, 0x7FFFFFFFFFFFFFFFull), 0x5EFFFFFFu);
    set_cop1_cs(3);
    // 0x8000000000000001 is -2^63 + 1. Rounding toward minus infinity gives -2^63 (0xDF000000),
    // and toward plus infinity gives -(2^63 - 2^39) (0xDEFFFFFF).
    EXPECT_EQ(float_bits(__ll_to_f_morvex, 0x8000000000000001ull), 0xDF000000u);
    set_cop1_cs(2);
    EXPECT_EQ(float_bits(__ll_to_f_morvex, 0x8000000000000001ull), 0xDEFFFFFFu);
    // Puts rounding back to nearest so later tests do not inherit another mode.
    set_cop1_cs(0);
}

} // namespace
} // namespace morvex::test
