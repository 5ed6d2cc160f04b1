/*
 * Checks frame timing without a GPU: the pacing clocks that split each game frame into display
 * frames with interpolation weights, the time budget that decides which of those frames are
 * dropped, and the workload configuration worked out from the VI image, the window, the refresh
 * rate and the user settings. The pacing tests call begin, then nextWeights once per returned
 * frame, then end. They keep one FramePacing across calls so clock values carry from workload to
 * workload. The configuration tests vary only the user settings.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vesk_app/vesk_frame_pacing.h"

namespace {

using Vesk::FrameBudget;
using Vesk::FramePacing;
using Config = Vesk::UserConfiguration;

// The weights of one display frame as fractions of the game frame: where the previous display
// frame ended and where this one ends.
struct Frame {
    float previous;
    float current;
};

// Runs `workloads` workloads through the clocks and returns the weights of
// every display frame, grouped per workload.
std::vector<std::vector<Frame>> pace(FramePacing& pacing, uint32_t gameRate, uint32_t targetRate, int workloads) {
    std::vector<std::vector<Frame>> result;
    for (int w = 0; w < workloads; w++) {
        // begin gives the number of display frames for this workload; each one's weights are
        // fetched before end closes the workload.
        const uint32_t frames = pacing.begin(gameRate, targetRate);
        std::vector<Frame> set;
        for (uint32_t j = 0; j < frames; j++) {
            const hlsl::float2 weights = pacing.nextWeights();
            set.push_back({weights.x, weights.y});
        }
        pacing.end();
        result.push_back(set);
    }
    return result;
}

TEST(FramePacing, InterpolatedFramesSplitEachGameFrameEvenly) {
    FramePacing pacing;
    const auto thirtyToSixty = pace(pacing, 30, 60, 3);
    for (const auto& set : thirtyToSixty) {
        ASSERT_EQ(set.size(), 2u);
        EXPECT_FLOAT_EQ(set[0].previous, 0.0f);
        EXPECT_FLOAT_EQ(set[0].current, 0.5f);
        EXPECT_FLOAT_EQ(set[1].previous, 0.5f);
        EXPECT_FLOAT_EQ(set[1].current, 1.0f);
    }

    // The same object with new rates: the clocks restart, so this gives three frames of a third
    // each.
    const auto twentyToSixty = pace(pacing, 20, 60, 1);
    ASSERT_EQ(twentyToSixty[0].size(), 3u);
    EXPECT_FLOAT_EQ(twentyToSixty[0][0].current, 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(twentyToSixty[0][1].current, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(twentyToSixty[0][2].current, 1.0f);
}

TEST(FramePacing, TheRemainderCarriesIntoTheNextWorkload) {
    FramePacing pacing;
    std::vector<size_t> counts;
    // The counts follow if each display frame adds 30 to the present clock and is drawn only while
    // that clock stays within the display clock, which gains 144 per workload. For example, 120 ≤
    // 144 gives 4 frames; then 270 ≤ 288, 420 ≤ 432, 570 ≤ 576 and 720 ≤ 720 give 5 each; and 840
    // ≤ 864 gives the last 4.
    for (const auto& set : pace(pacing, 30, 144, 6)) counts.push_back(set.size());
    EXPECT_EQ(counts, (std::vector<size_t>{4, 5, 5, 5, 5, 4}));
    // 28 display frames of 30 units drawn within six game frames of 144.
    EXPECT_EQ(pacing.presentClockValue(), 28u * 30);
    EXPECT_EQ(pacing.displayClockValue(), 6u * 144);
}

TEST(FramePacing, ChangedRatesRestartTheClocksAndALateSetDropsOneFrame) {
    FramePacing pacing;
    pace(pacing, 30, 144, 2);
    EXPECT_NE(pacing.displayClockValue(), 0u);
    // New rates: clocks start from zero, so the first workload has 2 frames again.
    EXPECT_EQ(pace(pacing, 30, 60, 1)[0].size(), 2u);

    // markLate makes the next begin drop one of its two frames; the frame left carries the second
    // frame's weights, 0.5 to 1.
    pacing.markLate();
    const uint32_t frames = pacing.begin(30, 60);
    EXPECT_EQ(frames, 1u);
    // The dropped frame counts as shown: the one left ends the game frame.
    const hlsl::float2 weights = pacing.nextWeights();
    EXPECT_FLOAT_EQ(weights.x, 0.5f);
    EXPECT_FLOAT_EQ(weights.y, 1.0f);
    pacing.end();
    // Dropped once only.
    EXPECT_EQ(pacing.begin(30, 60), 2u);
}

TEST(FramePacing, SkippedFramesStillAdvanceThePresentClock) {
    FramePacing pacing;
    ASSERT_EQ(pacing.begin(30, 60), 2u);
    pacing.nextWeights();
    // One frame fetched and one skipped still make up the workload's two, so both clocks end
    // equal; reset zeroes them.
    pacing.skipFrames(1);
    pacing.end();
    EXPECT_EQ(pacing.presentClockValue(), pacing.displayClockValue());
    pacing.reset(30, 60);
    EXPECT_EQ(pacing.presentClockValue(), 0u);
    EXPECT_EQ(pacing.displayClockValue(), 0u);
}

TEST(FrameBudget, FramesAfterTheFirstAreDroppedWhenBehind) {
    // 30 Hz: a 33333 us game frame; 3333 us already gone when drawing starts.
    const FrameBudget budget = FrameBudget::make(30, 3333, 2);
    EXPECT_EQ(budget.budget, 30000);
    EXPECT_EQ(budget.share, 15000);
    struct Case {
        uint32_t j;
        int64_t elapsed;
        int64_t average;
        bool dropped;
    };
    const Case cases[] = {
        {0, 999999, 999999, false}, // the first frame is never dropped
        {1, 14000, 10000, false},   {1, 15001, 0, true}, {1, 14000, 16001, true}, {1, 15000, 15000, false},
    };
    // Frame 1 is dropped when its elapsed time or the average goes past the 15000 share; exactly
    // 15000 keeps it.
    for (const Case& c : cases) {
        EXPECT_EQ(budget.dropFrame(c.j, c.elapsed, c.average), c.dropped) << c.j << " " << c.elapsed;
    }
    // Already late when drawing starts: everything after the first frame goes.
    const FrameBudget late = FrameBudget::make(30, 40000, 4);
    // 33333 - 40000 leaves a negative budget.
    EXPECT_LT(late.budget, 0);
    EXPECT_TRUE(late.dropFrame(1, 0, 0));
    EXPECT_TRUE(late.dropFrame(3, 0, 0));
    // An unknown game rate drops nothing.
    EXPECT_FALSE(FrameBudget::make(0, 90000, 4).dropFrame(2, 90000, 90000));
}

Vesk::WorkloadConfiguration configure(const Config& user, hlsl::uint2 vi, uint32_t width, uint32_t height,
                                      uint32_t refresh) {
    // The emulator settings stay at their defaults; only the VI image size, window size and
    // display refresh rate vary.
    const Vesk::EmulatorConfiguration emulator;
    return Vesk::computeWorkloadConfiguration({vi, width, height, refresh, &user, &emulator});
}

TEST(WorkloadConfiguration, ScalesAndAspectsFollowTheWindowAndTheImage) {
    Config user;
    // 1080 lines over a 240-line game: ceil(4.5) = 5.
    Vesk::WorkloadConfiguration c = configure(user, {320, 240}, 1920, 1080, 60);
    EXPECT_FLOAT_EQ(c.nativeAspect, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.resolutionScale.y, 5.0f);
    EXPECT_FLOAT_EQ(c.resolutionScale.x, 5.0f);
    EXPECT_EQ(c.targetRate, 0u);
    EXPECT_FLOAT_EQ(c.extAspectPercentage, 0.0f);

    // No VI image: 4:3 and 240 lines; a tiny image counts as 60 lines.
    EXPECT_FLOAT_EQ(configure(user, {0, 0}, 640, 480, 0).resolutionScale.y, 2.0f);
    // The 20-line image counts as 60 lines, and 480 / 60 = 8; an empty window gives a scale of 1.
    EXPECT_FLOAT_EQ(configure(user, {320, 20}, 640, 480, 0).resolutionScale.y, 8.0f);
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 0, 0, 0).resolutionScale.y, 1.0f);

    user.aspectRatio = Config::AspectRatio::Expand;
    c = configure(user, {320, 240}, 1920, 1080, 60);
    EXPECT_FLOAT_EQ(c.targetAspect, 16.0f / 9.0f);
    // Expand stretches to the window's 16:9, so x scales by (16/9) / (4/3) = 4/3 more than y.
    EXPECT_FLOAT_EQ(c.aspectRatioScale, (16.0f / 9.0f) / (4.0f / 3.0f));
    EXPECT_FLOAT_EQ(c.resolutionScale.x, 5.0f * c.aspectRatioScale);
    // A window narrower than the image keeps the image's aspect.
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 800, 1080, 60).targetAspect, 4.0f / 3.0f);

    user.aspectRatio = Config::AspectRatio::Manual;
    user.aspectTarget = 2.0;
    user.extAspectRatio = Config::AspectRatio::Manual;
    user.extAspectTarget = (4.0 / 3.0 + 2.0) / 2.0;
    c = configure(user, {320, 240}, 1920, 1080, 60);
    EXPECT_FLOAT_EQ(c.targetAspect, 2.0f);
    // The extended aspect is placed between the native 4:3 and the 2:1 target: half-way gives 0.5.
    // Values below clamp to 0 and above to 1. With no window, Manual gives 0 and Expand gives 1.
    EXPECT_NEAR(c.extAspectPercentage, 0.5f, 1e-6);
    user.extAspectTarget = 1.0;
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 1920, 1080, 60).extAspectPercentage, 0.0f);
    user.extAspectTarget = 5.0;
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 1920, 1080, 60).extAspectPercentage, 1.0f);
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 0, 0, 60).extAspectPercentage, 0.0f);
    user.extAspectRatio = Config::AspectRatio::Expand;
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 0, 0, 60).extAspectPercentage, 1.0f);
}

TEST(WorkloadConfiguration, ManualScalesAndTargetRates) {
    Config user;
    user.resolution = Config::Resolution::Manual;
    user.resolutionMultiplier = 3.0;
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 1920, 1080, 60).resolutionScale.y, 3.0f);
    // Unvalidated values written by the host still give a usable scale.
    user.resolutionMultiplier = 0.0;
    // A multiplier of 0 comes out as 0.5, and a downsample multiplier of 0 comes out as 1.
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 1920, 1080, 60).resolutionScale.y, 0.5f);
    user.resolution = Config::Resolution::Original;
    EXPECT_FLOAT_EQ(configure(user, {320, 240}, 1920, 1080, 60).resolutionScale.y, 1.0f);
    user.downsampleMultiplier = 0;
    EXPECT_EQ(configure(user, {320, 240}, 1920, 1080, 60).downsampleMultiplier, 1);

    struct Case {
        Config::RefreshRate mode;
        int32_t target;
        uint32_t display;
        uint32_t rate;
    };
    const Case cases[] = {
        {Config::RefreshRate::Original, 144, 60, 0}, {Config::RefreshRate::Display, 144, 75, 75},
        {Config::RefreshRate::Display, 144, 0, 0},   {Config::RefreshRate::Manual, 144, 60, 60},
        {Config::RefreshRate::Manual, 144, 0, 144},  {Config::RefreshRate::Manual, 50, 60, 50},
    };
    // Original gives 0. Display takes the display's rate, or 0 when it is unknown. Manual takes
    // the target but stays within a known display rate, so 144 at 60 Hz gives 60.
    for (const Case& test : cases) {
        user.refreshRate = test.mode;
        user.refreshRateTarget = test.target;
        EXPECT_EQ(configure(user, {320, 240}, 1920, 1080, test.display).targetRate, test.rate);
    }
}

} // namespace
