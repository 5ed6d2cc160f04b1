// The workload and present threads (and the thread closing the inspector)
// held at named points and so ordered into the interleavings where one could
// pull a target, a frame or the inspector from under the other.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "application_fixture.h"
#include "fake_frame_services.h"
#include "sorvo_window/main_thread_tasks.h"
#include "thread_point_gate.h"
#include "vesk_app/vesk_developer_tools.h"

namespace Vesk::test {
namespace {

constexpr uint32_t GameFramebuffer = 0x00100000;

class ThreadOrderTest : public ApplicationTest {
protected:
    void TearDown() override {
        gate.releaseAll();
        ApplicationTest::TearDown();
        SetDeveloperTools({});
    }

    FakeFrameServices* install() {
        auto owned = std::make_unique<FakeFrameServices>();
        services = owned.get();
        services->targetAddress = GameFramebuffer;
        app->setFrameServices(std::move(owned));
        return services;
    }

    // After set-up: the threads report their points to the gate.
    void listen() { app->sharedQueueResources->threadPoints.listener.store(&gate); }

    bool waitForPresents(uint64_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app->presentQueue->swapChainPresents.load() < count && std::chrono::steady_clock::now() < deadline) {
            sorvo::MainThreadTasks::instance().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return app->presentQueue->swapChainPresents.load() >= count;
    }

    ThreadPointGate gate;
    FakeFrameServices* services = nullptr;
};

// A present copies its settings, then marks itself under way. A workload that
// does not wait for that present (the ring takes any ids) applies a settings
// change in between: it must wait for the present to end before it drops the
// targets, not drop them while the present is still to choose one.
TEST_F(ThreadOrderTest, TargetsAreNotDroppedUnderAPresentThatReadItsSettings) {
    makeApplication();
    install();
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    listen();
    queueWorkload(1, 0, GameFramebuffer, 30);
    app->workloadQueue->waitForWorkloadId(1);

    gate.hold(ThreadPoint::PresentSettingsRead);
    queuePresent(1, 1, ntscVI(GameFramebuffer));
    ASSERT_TRUE(gate.waitUntil([&] { return gate.holding(ThreadPoint::PresentSettingsRead); }));
    const uint32_t dropped = services->targetsDestroyed.load();
    app->userConfig.filtering = UserConfiguration::Filtering::Nearest;
    app->updateUserConfig(true);
    queueWorkload(2, 0, GameFramebuffer, 30);
    ASSERT_TRUE(gate.waitUntil([&] {
        return services->targetsDestroyed.load() != dropped ||
               gate.reachedCount(ThreadPoint::WorkloadWaitsToDropTargets) != 0;
    }));
    EXPECT_EQ(services->targetsDestroyed.load(), dropped)
        << "the targets were dropped while the present that read its settings was still to choose one";

    gate.release(ThreadPoint::PresentSettingsRead);
    app->workloadQueue->waitForWorkloadId(2);
    EXPECT_EQ(services->targetsDestroyed.load(), dropped + 1);
    EXPECT_TRUE(waitForPresents(1));
}

} // namespace
} // namespace Vesk::test
