// The sizes render targets take at a resolution scale.

#include <gtest/gtest.h>

#include <cmath>

#include "vesk_framebuffers/vesk_render_target.h"

namespace Vesk::test {
namespace {

// Each table row is passed to one static RenderTarget helper and every output is compared, with
// the scale or width streamed into the failure message so a failing row can be told apart.
// computeScaledSize returns its width, height and misalignment through out-parameters;
// computeFixedResolutionScale returns an adjusted scale pair.
TEST(RenderTargetSizes, ScaledSizesStayWithinTheLimits) {
    struct Case {
        uint32_t width, height;
        hlsl::float2 scale;
        uint32_t scaledWidth, scaledHeight, misalignment;
    };
    // Zero and NaN scales both give a 1x1 target, and 100x clamps both 32000 and 24000 to 16384.
    // 320 * 5.3333 = 1706.66 rounds to 1707, the only row whose misalignment is nonzero.
    const Case cases[] = {
        {320, 240, {4.0f, 4.0f}, 1280, 960, 0}, {320, 240, {5.3333f, 4.0f}, 1707, 960, 3},
        {320, 240, {1.0f, 1.0f}, 320, 240, 0},  {320, 240, {2.5f, 2.5f}, 800, 600, 0},
        {320, 240, {0.0f, 0.0f}, 1, 1, 0},      {320, 240, {100.0f, 100.0f}, 16384, 16384, 0},
        {320, 240, {NAN, NAN}, 1, 1, 0},        {3, 1, {0.25f, 0.25f}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        // Outputs start at zero so a helper that left one unwritten fails the comparison.
        uint32_t w = 0, h = 0, m = 0;
        RenderTarget::computeScaledSize(c.width, c.height, c.scale, w, h, m);
        EXPECT_EQ(w, c.scaledWidth) << c.scale.x;
        EXPECT_EQ(h, c.scaledHeight) << c.scale.y;
        EXPECT_EQ(m, c.misalignment) << c.scale.x;
    }
}

TEST(RenderTargetSizes, FixedScalesGiveEvenWidths) {
    struct Case {
        uint32_t width;
        hlsl::float2 scale;
        hlsl::float2 fixed;
    };
    // An odd width gets a horizontal scale that makes the scaled width even: 321 * (322/321) = 322
    // and 319 * (320/319) = 320, while 320 * 2.5 = 800 and 320 * 1.5 = 480 are already even and
    // keep their scale. The vertical scale is never changed.
    const Case cases[] = {
        {320, {2.5f, 2.5f}, {2.5f, 2.5f}},
        {321, {1.0f, 1.0f}, {322.0f / 321.0f, 1.0f}},
        {320, {1.5f, 2.0f}, {1.5f, 2.0f}},
        {319, {1.0f, 3.0f}, {320.0f / 319.0f, 3.0f}},
    };
    for (const Case& c : cases) {
        const hlsl::float2 fixed = RenderTarget::computeFixedResolutionScale(c.width, c.scale);
        EXPECT_FLOAT_EQ(fixed.x, c.fixed.x) << c.width;
        EXPECT_FLOAT_EQ(fixed.y, c.fixed.y) << c.width;
    }
}

} // namespace
} // namespace Vesk::test
