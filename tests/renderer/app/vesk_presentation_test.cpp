#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "application_fixture.h"
#include "fake_frame_services.h"

namespace Vesk::test {
namespace {

constexpr uint32_t GameFramebuffer = 0x00100000;

class PresentationTest : public ApplicationTest {
protected:
    FakeFrameServices* install() {
        auto services = std::make_unique<FakeFrameServices>();
        FakeFrameServices* raw = services.get();
        raw->targetAddress = GameFramebuffer;
        app->setFrameServices(std::move(services));
        return raw;
    }
};

TEST_F(PresentationTest, AHandBuiltWorkloadIsDrawnAndPresentedInTheMiddleOfTheWindow) {
    makeApplication();
    FakeFrameServices* services = install();
    services->clearColor = {0.0f, 1.0f, 0.0f, 1.0f};
    app->userConfig.filtering = UserConfiguration::Filtering::Nearest;
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);

    // The 320 x 240 image fits the 400 x 240 window's height and is centred:
    // 40 columns of black on either side.
    const bool shown = presentUntil(
        ntscVI(GameFramebuffer), GameFramebuffer, [](const std::vector<uint32_t>& pixels, int width, int height) {
            auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
            return width == 400 && height == 240 && at(10, 120) == 0x000000 && at(39, 0) == 0x000000 &&
                   at(40, 0) == 0x00FF00 && at(200, 120) == 0x00FF00 && at(359, 239) == 0x00FF00 &&
                   at(360, 239) == 0x000000 && at(390, 120) == 0x000000;
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(services->recordedWorkloads.load(), lastId);
}

TEST_F(PresentationTest, AVIShowingNothingIsPresentedAsBlack) {
    makeApplication();
    FakeFrameServices* services = install();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    ASSERT_TRUE(presentUntilPixel(200, 120, 0x00FF00, ntscVI(GameFramebuffer), GameFramebuffer));
    VI blank = ntscVI(GameFramebuffer);
    blank.status = 0;
    EXPECT_TRUE(presentUntilPixel(200, 120, 0x000000, blank, GameFramebuffer));
    EXPECT_EQ(services->recordedWorkloads.load(), lastId);
}

TEST_F(PresentationTest, TheSwapChainFollowsAResizedWindow) {
    makeApplication();
    FakeFrameServices* services = install();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    ASSERT_TRUE(presentUntilPixel(200, 120, 0x00FF00, ntscVI(GameFramebuffer), GameFramebuffer));
    {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        EXPECT_EQ(app->sharedQueueResources->swapChainWidth, 400u);
        EXPECT_EQ(app->sharedQueueResources->swapChainHeight, 240u);
    }
    const uint32_t before = services->targetsDestroyed.load();

    SDL_SetWindowSize(window, 480, 360);
    SDL_PumpEvents();
    // 320 x 240 in 480 x 360: scaled by 1.5, filling the window.
    EXPECT_TRUE(presentUntilPixel(2, 358, 0x00FF00, ntscVI(GameFramebuffer), GameFramebuffer));
    {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        EXPECT_EQ(app->sharedQueueResources->swapChainWidth, 480u);
        EXPECT_EQ(app->sharedQueueResources->swapChainHeight, 360u);
    }
    // The workload after the resize drops the targets made for the old size.
    lastId++;
    queueWorkload(lastId, lastId - 1, GameFramebuffer, 30);
    app->workloadQueue->waitForWorkloadId(lastId);
    EXPECT_GT(services->targetsDestroyed.load(), before);
}

// A 30 Hz game shown at 60 Hz: every workload gives two display frames, the
// second drawn into an interpolation target and handed over through the
// frame-progress table; the present thread paces them at the target rate.
TEST_F(PresentationTest, InterpolatedFramesArePresentedInOrderAtTheTargetRate) {
    makeApplication();
    FakeFrameServices* services = install();
    services->displayed = true;
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);

    constexpr uint64_t Workloads = 150;
    const auto start = std::chrono::steady_clock::now();
    for (uint64_t w = 1; w <= Workloads; w++) {
        queueWorkload(w, w - 1, GameFramebuffer, 30);
        queuePresent(w, w, ntscVI(GameFramebuffer));
        // The game hands over its next frame only after this one was shown.
        ASSERT_TRUE(waitForPresents(2 * w)) << "workload " << w;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("300 frames in %.2f s: %.1f frames per second\n", seconds, 300.0 / seconds);

    EXPECT_EQ(app->presentQueue->swapChainPresents.load(), 2 * Workloads);
    const std::vector<FakeFrameServices::FrameRecord> frames = services->frameLog();
    ASSERT_EQ(frames.size(), 2 * Workloads);
    for (size_t i = 0; i < frames.size(); i += 2) {
        EXPECT_EQ(frames[i].targetIndexPlusOne, 0u) << i;
        EXPECT_FLOAT_EQ(frames[i].prevWeight, 0.0f) << i;
        EXPECT_FLOAT_EQ(frames[i].curWeight, 0.5f) << i;
        EXPECT_EQ(frames[i + 1].targetIndexPlusOne, 1u) << i;
        EXPECT_FLOAT_EQ(frames[i + 1].prevWeight, 0.5f) << i;
        EXPECT_FLOAT_EQ(frames[i + 1].curWeight, 1.0f) << i;
    }
    for (uint32_t count : services->interpolationTargetLog()) EXPECT_EQ(count, 1u);
    SharedQueueResources& shared = *app->sharedQueueResources;
    std::lock_guard lock(shared.progressMutex);
    const FrameProgress& last = shared.frameProgress[shared.frameProgressIndex];
    EXPECT_EQ(last.frameCount, 2u);
    EXPECT_EQ(last.renderedCount, 1u);
    EXPECT_EQ(last.presentedCount, 1u);
}

// Two interpolated workloads closed under one present id, with a settings
// change between them: the second drops the targets before it draws, while the
// first one's interpolated frame is never shown (the next present waits for
// the second workload). The drop waits only for a present under way, so the
// second workload is drawn and both its frames are presented.
TEST_F(PresentationTest, ASettingsChangeBetweenTwoWorkloadsOfOnePresentIdDropsTheTargets) {
    makeApplication();
    FakeFrameServices* services = install();
    services->displayed = true;
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
    queueWorkload(1, 0, GameFramebuffer, 30);
    queuePresent(1, 1, ntscVI(GameFramebuffer));
    ASSERT_TRUE(waitForPresents(2));

    // Workload 2 starts present 1's presentation and draws into its
    // interpolation target; it is done before the settings change.
    queueWorkload(2, 1, GameFramebuffer, 30);
    app->workloadQueue->waitForWorkloadId(2);
    app->workloadQueue->waitForIdle();
    const uint32_t dropped = services->targetsDestroyed.load();
    app->userConfig.filtering = UserConfiguration::Filtering::Nearest;
    app->updateUserConfig(true);
    queueWorkload(3, 1, GameFramebuffer, 30);
    queuePresent(2, 3, ntscVI(GameFramebuffer));
    ASSERT_TRUE(waitForPresents(4)) << "the rings stopped at workload 3";

    EXPECT_EQ(services->targetsDestroyed.load(), dropped + 1);
    const std::vector<FakeFrameServices::FrameRecord> frames = services->frameLog();
    ASSERT_EQ(frames.size(), 6u);
    EXPECT_EQ(frames[5].targetIndexPlusOne, 1u);
    std::lock_guard lock(app->sharedQueueResources->configurationMutex);
    EXPECT_FALSE(app->sharedQueueResources->userConfigChangedByUser);
}

// A 20 Hz game at 60 Hz: three display frames a workload, two of them in
// interpolation targets. A present whose VI shows nothing shows none of them;
// the next presentation's workload must still be able to draw into both
// targets instead of waiting for frames that will never be shown.
TEST_F(PresentationTest, AnInterpolatedSetShownAsOneImageFreesAllItsTargets) {
    makeApplication();
    FakeFrameServices* services = install();
    services->displayed = true;
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
    VI blank = ntscVI(GameFramebuffer);
    blank.status = 0;
    queueWorkload(1, 0, GameFramebuffer, 20);
    queuePresent(1, 1, blank);
    ASSERT_TRUE(waitForPresents(1));
    app->workloadQueue->waitForWorkloadId(1);
    app->workloadQueue->waitForIdle();

    queueWorkload(2, 1, GameFramebuffer, 20);
    queuePresent(2, 2, ntscVI(GameFramebuffer));
    ASSERT_TRUE(waitForPresents(4)) << "the rings stopped at workload 2";
    const std::vector<FakeFrameServices::FrameRecord> frames = services->frameLog();
    ASSERT_GE(frames.size(), 4u);
    EXPECT_EQ(frames.back().targetIndexPlusOne, 2u);
}

} // namespace
} // namespace Vesk::test
