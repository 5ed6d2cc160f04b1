/*
 * Checks the game's sinf and cosf bit for bit against double-precision host references that repeat
 * the game's range reduction and polynomial. The references use the same constants that the
 * fixture installs in guest memory before each test. run passes the argument in f12 and reads the
 * result from f0. A last test checks that the results stay within 4e-6 of the host's sin and cos.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "game_sdk/functions.h"
#include "game_test/sdk_data.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

// A double-precision reference with the game's order of operations, over the
// constants the fixture installs.
const test::SdkConstants constants;

// Evaluates r + r^3 * (p1 + p2 t + p3 t^2 + p4 t^3) with t = r^2, using Horner's rule; p[0] is
// never read.
double poly(const double (&p)[5], double r) {
    const double t = r * r;
    return r + (r * t) * (((p[4] * t + p[3]) * t + p[2]) * t + p[1]);
}

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
int32_t nearest(double v) { return static_cast<int32_t>(v >= 0.0 ? v + 0.5 : v - 0.5); }

float reference_sin(float x) {
    // e holds the exponent and the top mantissa bit without the sign. Below 0xFF means |x| < 1.5;
    // at least 0xE6 means |x| >= 2^-12; at least 0x136 means |x| >= 2^28, infinity or NaN.
    const uint32_t e = (std::bit_cast<uint32_t>(x) >> 22) & 0x1FF;
    if (e < 0xFF) return e >= 0xE6 ? static_cast<float>(poly(constants.sine_terms, x)) : x;
    if (e >= 0x136) return std::isnan(x) ? std::bit_cast<float>(constants.quiet_nan_bits) : 0.0f;
    // n is the nearest multiple of pi. Pi is subtracted as a high and a low part so that r keeps
    // its precision, and an odd n flips the sign.
    const int32_t n = nearest(static_cast<double>(x) * constants.inverse_pi);
    const double r = (x - n * constants.pi_high) - n * constants.pi_low;
    const float result = static_cast<float>(poly(constants.sine_terms, r));
    return (n & 1) ? -result : result;
}

float reference_cos(float x) {
    if (((std::bit_cast<uint32_t>(x) >> 22) & 0x1FF) >= 0x136) {
        return std::isnan(x) ? std::bit_cast<float>(constants.quiet_nan_bits) : 0.0f;
    }
    const double a = std::fabs(static_cast<double>(x));
    // n rounds |x|/pi + 0.5, so r = |x| - (n - 0.5)pi. For x = 0, n = 1 and r = -pi/2, and the
    // negated polynomial comes out near 1.
    const int32_t n = nearest(a * constants.inverse_pi + 0.5);
    const double dn = n - 0.5;
    const double r = (a - dn * constants.pi_high) - dn * constants.pi_low;
    const float result = static_cast<float>(poly(constants.cosine_terms, r));
    return (n & 1) ? -result : result;
}

// The cases sit on the references' branch edges: just under and at 2^-12, either side of 1.5, at
// 2^28 and beyond. They also include signed zeros, infinities and NaN.
const float cases[] = {0.0f,
                       -0.0f,
                       1.0e-30f,
                       0x1.0p-13f,
                       -0x1.fffffep-13f,
                       0x1.0p-12f,
                       -0x1.0p-12f,
                       0.1f,
                       0.5f,
                       -1.0f,
                       1.4999999f,
                       1.5f,
                       -1.5f,
                       2.0f,
                       3.14159265f,
                       -3.14159265f,
                       4.71238898f,
                       10.0f,
                       -100.25f,
                       1000.0f,
                       12345.678f,
                       0x1.fffffep27f,
                       -0x1.fffffep27f,
                       0x1.0p28f,
                       1.0e20f,
                       INFINITY,
                       -INFINITY,
                       NAN};

class Trigonometry : public testing::Test {
protected:
    void SetUp() override { test::install_sdk_constants(memory); }
    float run(morvex_func_t* function, float x) {
        ctx->f12.fl = x;
        function(memory.base(), ctx.get());
        return ctx->f0.fl;
    }
    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(Trigonometry, SineAgreesWithTheReference) {
    for (float x : cases) {
        EXPECT_EQ(std::bit_cast<uint32_t>(run(__sinf_morvex, x)), std::bit_cast<uint32_t>(reference_sin(x))) << x;
    }
    EXPECT_EQ(run(__sinf_morvex, 0x1.0p-13f), 0x1.0p-13f) << "below 2^-12 the argument comes back";
    EXPECT_EQ(run(__sinf_morvex, 1.0e20f), 0.0f);
    EXPECT_EQ(std::bit_cast<uint32_t>(run(__sinf_morvex, NAN)), constants.quiet_nan_bits);
}

TEST_F(Trigonometry, CosineAgreesWithTheReference) {
    for (float x : cases) {
        EXPECT_EQ(std::bit_cast<uint32_t>(run(__cosf_morvex, x)), std::bit_cast<uint32_t>(reference_cos(x))) << x;
    }
    EXPECT_EQ(run(__cosf_morvex, 0x1.0p28f), 0.0f);
    // Negative infinity gives +0.0, whose bit pattern is 0.
    EXPECT_EQ(std::bit_cast<uint32_t>(run(__cosf_morvex, -INFINITY)), 0u);
}

// With the plain Taylor terms the results are still sines and cosines.
TEST_F(Trigonometry, ResultsAreCloseToTheHostFunctions) {
    // Steps of 0.37 across plus and minus 50 exercise the range reduction over many periods.
    for (float x = -50.0f; x < 50.0f; x += 0.37f) {
        EXPECT_NEAR(run(__sinf_morvex, x), std::sin(static_cast<double>(x)), 4e-6) << x;
        EXPECT_NEAR(run(__cosf_morvex, x), std::cos(static_cast<double>(x)), 4e-6) << x;
    }
}

} // namespace
} // namespace quellmar
