// What a framebuffer pair draws into before any GPU work: its framebuffers,
// targets, scale and size at the frame's scale (tall framebuffers at half the
// scale), the depth-only pairs, and the key of a pair drawn into an
// interpolation target.

#include <gtest/gtest.h>

#include "vesk_framebuffers/vesk_pair_targets.h"

namespace Vesk::test {
namespace {

// These are the N64 addresses of the colour and depth images in every pair these tests build.
constexpr uint32_t Color = 0x100000;
constexpr uint32_t Depth = 0x200000;

// The draw rectangle is in fixed point with two fractional bits, so a right edge of 320 is stored
// as 1280.
FramebufferPair pairOf(uint32_t width, uint32_t right, uint32_t bottom) {
    FramebufferPair pair;
    pair.colorImage = {Color, 0, 2, uint16_t(width)};
    pair.depthImage = {Depth};
    pair.drawColorRect = FixedRect(0, 0, int32_t(right << 2), int32_t(bottom << 2));
    return pair;
}

// The managers get no library or texture cache, since these tests do no GPU work.
class PairTargetsTest : public ::testing::Test {
protected:
    RenderTargetManager targets;
    FramebufferManager manager{nullptr, &targets, nullptr};
};

// Taking a VI height of 240, the cases show that 360 rows (1.5 × 240) or more halve a scale of 2
// or more, along with a downsample above 1. Thus 360 rows at 4x with downsample 4 draw at 2x with
// downsample 2, while 359 rows keep 4x. With no VI height, the same 360-row line applies.
TEST_F(PairTargetsTest, TallFramebuffersAreDrawnAtHalfTheScale) {
    struct Case {
        const char* name;
        uint32_t height;
        float scale;
        uint32_t downsample;
        uint32_t viHeight;
        float drawnScale;
        uint32_t drawnDownsample;
    };
    const Case cases[] = {
        {"one VI image", 240, 4.0f, 1, 240, 4.0f, 1},
        {"just under 1.5 VI images", 359, 4.0f, 4, 240, 4.0f, 4},
        {"1.5 VI images at 4x", 360, 4.0f, 4, 240, 2.0f, 2},
        {"two VI images at 4x, no downsampling", 480, 4.0f, 1, 240, 2.0f, 1},
        {"two VI images at 2x", 480, 2.0f, 1, 240, 1.0f, 1},
        {"below 2x stays", 480, 1.5f, 1, 240, 1.5f, 1},
        {"no VI: 360 rows", 360, 2.0f, 2, 0, 1.0f, 1},
        {"no VI: 359 rows", 359, 2.0f, 2, 0, 2.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case uses fresh managers, so a target left larger or scaled by an earlier case
        // cannot carry over into the next one.
        RenderTargetManager freshTargets;
        FramebufferManager freshManager{nullptr, &freshTargets, nullptr};
        const PairTargets t = preparePairTargets(freshManager, freshTargets, pairOf(320, 320, c.height),
                                                 {c.scale, c.scale}, c.downsample, c.viHeight, nullptr, 0);
        ASSERT_TRUE(t.drawable);
        EXPECT_EQ(t.scale.y, c.drawnScale);
        EXPECT_EQ(t.scale.x, c.drawnScale);
        // For example, a drawn scale of 2 gives a target width of 320 × 2 = 640.
        EXPECT_EQ(t.targetWidth, uint32_t(320 * c.drawnScale));
        EXPECT_EQ(t.targetHeight, uint32_t(float(c.height) * c.drawnScale));
        ASSERT_NE(t.colorTarget, nullptr);
        EXPECT_EQ(t.colorTarget->resolutionScale.y, c.drawnScale);
        EXPECT_EQ(t.colorTarget->downsampleMultiplier, c.drawnDownsample);
        EXPECT_EQ(t.depth, nullptr) << "no depth is read or written";
    }
}

// A right and bottom edge of zero make an empty rectangle. The pair is then not drawable, and no
// framebuffer is created at the colour address.
TEST_F(PairTargetsTest, AnEmptyAreaDrawsNothingAndMakesNoFramebuffer) {
    const PairTargets t = preparePairTargets(manager, targets, pairOf(320, 0, 0), {2.0f, 2.0f}, 1, 240, nullptr, 0);
    EXPECT_FALSE(t.drawable);
    EXPECT_EQ(manager.findFramebuffer(Color), nullptr);
}

// With depthWrite set, the pair gets a depth framebuffer at the depth image's address, marked as
// used as depth, with a depth-typed target.
TEST_F(PairTargetsTest, DepthFramebuffersAndDepthOnlyPairs) {
    FramebufferPair pair = pairOf(320, 320, 240);
    pair.depthWrite = true;
    PairTargets t = preparePairTargets(manager, targets, pair, {1.0f, 1.0f}, 1, 240, nullptr, 0);
    ASSERT_NE(t.color, nullptr);
    ASSERT_NE(t.depth, nullptr);
    EXPECT_EQ(t.depth->addressStart, Depth);
    EXPECT_EQ(t.depth->siz, 2);
    EXPECT_TRUE(t.depth->usedAsDepth);
    ASSERT_NE(t.depthTarget, nullptr);
    EXPECT_EQ(t.depthTarget->type, FramebufferType::Depth);

    // A colour image at the depth address is the depth buffer being cleared
    // or read as colour: only the depth framebuffer and target are drawn.
    pair.depthImage = {Color};
    pair.depthWrite = false;
    // The scale of 2 and downsample of 2 given here must reach the depth target, since it is the
    // only target drawn.
    t = preparePairTargets(manager, targets, pair, {2.0f, 2.0f}, 2, 240, nullptr, 0);
    EXPECT_EQ(t.color, nullptr);
    EXPECT_EQ(t.colorTarget, nullptr);
    ASSERT_NE(t.depth, nullptr);
    EXPECT_EQ(t.depth->addressStart, Color);
    ASSERT_NE(t.depthTarget, nullptr);
    EXPECT_EQ(t.depthTarget->downsampleMultiplier, 2u);
}

// A single-row area is only as wide as its right edge (100). Two or more rows make the drawn width
// the image's full width of 320.
TEST_F(PairTargetsTest, AOneRowAreaIsAsWideAsItsRightEdge) {
    const PairTargets t = preparePairTargets(manager, targets, pairOf(320, 100, 1), {1.0f, 1.0f}, 1, 240, nullptr, 0);
    EXPECT_EQ(t.height, 1u);
    EXPECT_EQ(t.drawnWidth, 100u);
    const PairTargets full =
        preparePairTargets(manager, targets, pairOf(320, 100, 2), {1.0f, 1.0f}, 1, 240, nullptr, 0);
    EXPECT_EQ(full.drawnWidth, 320u);
}

// While an override maps the pair's key to the interpolation target, the pair draws into it, and
// its key carries the given index 3 as targetIndexPlusOne. Once the override is removed, the same
// arguments yield the manager's own target and index 0.
TEST_F(PairTargetsTest, APairDrawnIntoAnInterpolationTargetKeysItsPassApart) {
    RenderTarget interpolation(0, FramebufferType::Color, sorvo::RenderMultisampling(), false);
    const RenderTargetKey key(Color, 320, 2, FramebufferType::Color);
    targets.setOverride(key, &interpolation);
    const PairTargets t =
        preparePairTargets(manager, targets, pairOf(320, 320, 240), {1.0f, 1.0f}, 1, 240, &interpolation, 3);
    EXPECT_EQ(t.colorTarget, &interpolation);
    EXPECT_EQ(t.key.targetIndexPlusOne, 3u);
    targets.removeOverride(key);
    const PairTargets plain =
        preparePairTargets(manager, targets, pairOf(320, 320, 240), {1.0f, 1.0f}, 1, 240, &interpolation, 3);
    EXPECT_NE(plain.colorTarget, &interpolation);
    EXPECT_EQ(plain.key.targetIndexPlusOne, 0u);
}

} // namespace
} // namespace Vesk::test
