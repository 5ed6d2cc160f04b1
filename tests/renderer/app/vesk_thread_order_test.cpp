// The workload and present threads (and the thread closing the inspector)
// held at named points and so ordered into the interleavings where one could
// pull a target, a frame or the inspector from under the other.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "application_fixture.h"
#include "fake_frame_services.h"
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

    // Workloads 1 and 2 at 30 Hz, each shown by its own present (two frames
    // each at 60 Hz): whatever the first present changed of the swap chain is
    // taken by then.
    bool presentTwoInterpolatedWorkloads() {
        for (uint64_t id = 1; id <= 2; id++) {
            queueWorkload(id, id - 1, GameFramebuffer, 30);
            queuePresent(id, id, ntscVI(GameFramebuffer));
            if (!waitForPresents(2 * id)) return false;
        }
        return true;
    }

    // Workload 1 at 30 Hz and its present, carrying one of the CPU's changes
    // when asked: the present goes on past its settings once the workload's
    // second frame is executed and held there, not yet waited for, under the
    // frame lock.
    bool presentDuringSecondFrame(bool cpuChanges) {
        gate.hold(ThreadPoint::WorkloadFrameSubmitted, 2);
        gate.hold(ThreadPoint::PresentSettingsRead);
        queueWorkload(1, 0, GameFramebuffer, 30);
        Present& present = app->presentQueue->writePresent();
        present.fbOperations.clear();
        if (cpuChanges) present.fbOperations.emplace_back();
        queuePresent(1, 1, ntscVI(GameFramebuffer));
        const bool held = gate.waitUntil([&] {
            return gate.holding(ThreadPoint::WorkloadFrameSubmitted) && gate.holding(ThreadPoint::PresentSettingsRead);
        });
        gate.release(ThreadPoint::PresentSettingsRead);
        return held;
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

// The VI changes twice before the next workload closes: two presents show
// workload 2's interpolated set. The next workload starts a new presentation
// once the second present showed its first frame, and must not draw into the
// interpolation target before that present has taken it (held before its
// second frame, after its pacing) or while its list sampling it is still to
// run (held after recording that list).
class SecondPresentTest : public ThreadOrderTest, public ::testing::WithParamInterface<ThreadPoint> {};

TEST_P(SecondPresentTest, ASecondPresentOfAWorkloadShowsItsOwnInterpolatedFrame) {
    const ThreadPoint heldAt = GetParam();
    makeApplication();
    install()->displayed = true;
    std::atomic<uint32_t> drawnUnderPendingList{0};
    services->workloadDrawsInterpolationTarget = [&] {
        if (gate.holding(ThreadPoint::PresentFrameRecorded)) drawnUnderPendingList++;
    };
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
    listen();
    ASSERT_TRUE(presentTwoInterpolatedWorkloads());

    // Present 3 shows workload 2 again and is held at its second frame.
    const uint32_t framesBefore = heldAt == ThreadPoint::PresentNextFrame ? 0 : 1;
    gate.hold(heldAt, gate.reachedCount(heldAt) + 1 + framesBefore);
    VI moved = ntscVI(GameFramebuffer);
    moved.xScale++;
    queuePresent(3, 2, moved);
    ASSERT_TRUE(gate.waitUntil([&] { return gate.holding(heldAt); }));
    queueWorkload(3, 3, GameFramebuffer, 30);
    ASSERT_TRUE(gate.waitUntil([&] {
        return services->interpolatedWorkloadNow() == 3 ||
               gate.reachedCount(ThreadPoint::WorkloadWaitsForShownFrame) != 0;
    }));
    gate.release(heldAt);
    ASSERT_TRUE(waitForPresents(6));
    app->workloadQueue->waitForWorkloadId(3);
    app->workloadQueue->waitForIdle();

    EXPECT_EQ(drawnUnderPendingList.load(), 0u)
        << "workload 3 drew into the interpolation target while present 3's list sampling it was still to run";
    const std::vector<FakeFrameServices::ShownFrame> shown = services->shownFrameLog();
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); i++) {
        const uint64_t workload = i == 0 ? 1 : 2;
        EXPECT_EQ(shown[i].presentedWorkload, workload) << "present " << i + 1;
        EXPECT_EQ(shown[i].heldWorkload, workload)
            << "present " << i + 1 << " showed workload " << shown[i].heldWorkload << "'s interpolated frame";
    }
    EXPECT_EQ(services->interpolatedWorkloadNow(), 3u);
}

INSTANTIATE_TEST_SUITE_P(HeldPresent, SecondPresentTest,
                         ::testing::Values(ThreadPoint::PresentNextFrame, ThreadPoint::PresentFrameRecorded),
                         [](const ::testing::TestParamInfo<ThreadPoint>& info) {
                             return info.param == ThreadPoint::PresentNextFrame ? "BeforeItsSecondFrame"
                                                                                : "WithItsSecondFrameRecorded";
                         });

// A workload that follows another with no present between them goes on with
// the same presentation while no frame of it was shown yet, and draws its
// first interpolated frame into the target the present under way has taken.
// That present records its list sampling the target (whose barrier writes the
// target's layout) and runs it on the present queue once it let go of the frame
// lock; the workload's list draws into the target on the workload queue, and
// neither lock nor queue orders the two. The workload must not draw into the
// target before the present's list has run, with the present held once it has
// taken the target or once its list is recorded and still to run. Each
// workload clears the targets to a colour of its own: the window shows the
// frame the present took, workload 3's.
enum class PresentHeld { TargetTaken, ListRecorded };

class SampledTargetTest : public ThreadOrderTest, public ::testing::WithParamInterface<PresentHeld> {};

TEST_P(SampledTargetTest, ALaterWorkloadOfThePresentationDrawsIntoTheTargetOnceThePresentsListRan) {
    constexpr uint32_t Red = 0xFF0000;
    constexpr uint32_t Green = 0x00FF00;
    const bool heldWithList = GetParam() == PresentHeld::ListRecorded;
    makeApplication();
    install()->displayed = true;
    services->workloadColor = [](uint64_t id) {
        return id == 3   ? sorvo::RenderColor{1.0f, 0.0f, 0.0f, 1.0f}
               : id == 4 ? sorvo::RenderColor{0.0f, 0.0f, 1.0f, 1.0f}
                         : sorvo::RenderColor{0.0f, 1.0f, 0.0f, 1.0f};
    };
    std::atomic<bool> holdTaken{false};
    std::atomic<bool> heldTaken{false};
    services->presentTakesInterpolationTarget = [&] {
        if (!holdTaken.load()) return;
        heldTaken = true;
        gate.waitUntil([&] { return !holdTaken.load(); });
        heldTaken = false;
    };
    auto presentHeld = [&] {
        return heldWithList ? gate.holding(ThreadPoint::PresentFrameRecorded) : heldTaken.load();
    };
    std::atomic<uint32_t> drawnWhileHeld{0};
    services->workloadDrawsInterpolationTarget = [&] {
        if (presentHeld()) drawnWhileHeld++;
    };
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
    listen();
    ASSERT_TRUE(presentTwoInterpolatedWorkloads());

    // Present 3 shows workload 3 and is held at its second frame.
    if (heldWithList) {
        gate.hold(ThreadPoint::PresentFrameRecorded, gate.reachedCount(ThreadPoint::PresentFrameRecorded) + 2);
    } else {
        holdTaken = true;
    }
    queueWorkload(3, 2, GameFramebuffer, 30);
    queuePresent(3, 3, ntscVI(GameFramebuffer));
    ASSERT_TRUE(gate.waitUntil(presentHeld));
    // Workload 4 (no present after workload 3's) comes to the same target.
    queueWorkload(4, 2, GameFramebuffer, 30);
    ASSERT_TRUE(gate.waitUntil([&] {
        return services->interpolatedWorkloadNow() == 4 ||
               gate.reachedCount(ThreadPoint::WorkloadWaitsForSampledTarget) != 0;
    }));
    EXPECT_EQ(drawnWhileHeld.load(), 0u)
        << "workload 4 drew into the interpolation target before present 3's list sampling it had run";

    holdTaken = false;
    gate.release(ThreadPoint::PresentFrameRecorded);
    ASSERT_TRUE(waitForPresents(6));
    app->workloadQueue->waitForWorkloadId(4);
    app->workloadQueue->waitForIdle();
    EXPECT_EQ(services->interpolatedWorkloadNow(), 4u);
    // The window may take the last image a little after the swap chain did.
    uint32_t shown = Green;
    gate.waitUntil([&] {
        int width = 0;
        int height = 0;
        const std::vector<uint32_t> pixels = windowPixels(&width, &height);
        if (pixels.empty()) return false;
        shown = pixels[size_t(height / 2) * width + width / 2];
        return shown != Green;
    });
    EXPECT_EQ(shown, Red) << "present 3's list showed 0x" << std::hex << shown << ", not the frame it took";
}

INSTANTIATE_TEST_SUITE_P(HeldPresent, SampledTargetTest,
                         ::testing::Values(PresentHeld::TargetTaken, PresentHeld::ListRecorded),
                         [](const ::testing::TestParamInfo<PresentHeld>& info) {
                             return info.param == PresentHeld::TargetTaken ? "WithTheTargetTaken"
                                                                           : "WithItsListRecorded";
                         });

// With multisampling every frame of an interpolated set is drawn into the
// displayed framebuffer's own target and resolved into an interpolation
// target; the workload id is published after the first. The present shows the
// resolved copies and must not work on that target (the CPU's changes, its own
// resolve) while the workload queue still draws the later frames into it.
class MultisampledPresentTest : public ThreadOrderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MultisampledPresentTest, ThePresentLeavesTheTargetToTheFramesStillDrawn) {
    const bool cpuChanges = GetParam();
    makeApplication();
    install()->displayed = true;
    services->samples = 2;
    std::atomic<uint32_t> touchedWhileDrawn{0};
    services->presentTouchesGameTarget = [&] {
        if (gate.holding(ThreadPoint::WorkloadFrameSubmitted)) touchedWhileDrawn++;
    };
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
    listen();

    ASSERT_TRUE(presentDuringSecondFrame(cpuChanges));
    ASSERT_TRUE(gate.waitUntil([&] {
        return touchedWhileDrawn.load() != 0 || gate.reachedCount(ThreadPoint::PresentWaitsForFrameLock) != 0 ||
               gate.reachedCount(ThreadPoint::PresentNextFrame) != 0;
    }));
    EXPECT_EQ(touchedWhileDrawn.load(), 0u) << "the present worked on the target the workload queue was drawing";

    gate.release(ThreadPoint::WorkloadFrameSubmitted);
    EXPECT_TRUE(waitForPresents(2));
    const std::vector<FakeFrameServices::FrameRecord> frames = services->frameLog();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].targetIndexPlusOne, 1u);
    EXPECT_EQ(frames[1].targetIndexPlusOne, 2u);
}

INSTANTIATE_TEST_SUITE_P(CPUChanges, MultisampledPresentTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WithTheCPUsChanges" : "WithoutChanges";
                         });

// A present with the CPU's changes waits for the workload's display frame
// under way before it performs them. Meanwhile the Gfx Thread uploads the
// CPU's next writes under the changes lock: the present must not hold that
// lock while it waits, or the upload would wait for the workload's frame too.
TEST_F(ThreadOrderTest, APresentWaitingForTheWorkloadsFrameLeavesTheChangesLockFree) {
    makeApplication();
    install()->displayed = true;
    ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
    listen();
    ASSERT_TRUE(presentDuringSecondFrame(true));
    ASSERT_TRUE(gate.waitUntil([&] { return gate.reachedCount(ThreadPoint::PresentWaitsForFrameLock) != 0; }));
    {
        std::unique_lock upload(app->presentQueue->mutex(), std::try_to_lock);
        EXPECT_TRUE(upload.owns_lock()) << "the upload of the CPU's writes waited for the workload's frame";
    }
    gate.release(ThreadPoint::WorkloadFrameSubmitted);
    EXPECT_TRUE(waitForPresents(2));
}

// An inspector whose draw copies between two buffers of its own, as the
// overlay draws with its own buffers and pipeline.
class BufferInspector : public DeveloperInspector {
public:
    static inline ThreadPointGate* gate = nullptr;
    static inline std::atomic<bool> destroyedUnderPendingList{false};
    static inline std::atomic<bool> destroyed{false};

    explicit BufferInspector(sorvo::RenderDevice* device) {
        source = device->createBuffer(sorvo::RenderBufferDesc::DefaultBuffer(256));
        destination = device->createBuffer(sorvo::RenderBufferDesc::DefaultBuffer(256));
    }
    ~BufferInspector() override {
        if (gate->holding(ThreadPoint::PresentFrameRecorded)) destroyedUnderPendingList = true;
        destroyed = true;
    }
    void setIniPath(const std::filesystem::path&) override {}
    bool handleSdlEvent(SDL_Event*) override { return false; }
    void draw(sorvo::RenderCommandList* list) override { list->copyBuffer(destination.get(), source.get()); }

private:
    std::unique_ptr<sorvo::RenderBuffer> source;
    std::unique_ptr<sorvo::RenderBuffer> destination;
};

// F1 closes the inspector on the main thread while the present thread has
// recorded a list that draws it and not yet executed it: the inspector (and
// what it draws with) must outlive that list.
TEST_F(ThreadOrderTest, ClosingTheInspectorWaitsForTheListThatDrawsIt) {
    BufferInspector::gate = &gate;
    BufferInspector::destroyed = false;
    BufferInspector::destroyedUnderPendingList = false;
    DeveloperTools tools;
    tools.createInspector = [](sorvo::RenderDevice* device, sorvo::RenderSwapChain*, UserConfiguration::GraphicsAPI,
                               SDL_Window*) -> std::unique_ptr<DeveloperInspector> {
        return std::make_unique<BufferInspector>(device);
    };
    SetDeveloperTools(tools);
    makeApplication();
    install();
    app->userConfig.developerMode = true;
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    listen();
    app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
    ASSERT_NE(app->presentQueue->inspector, nullptr);

    gate.hold(ThreadPoint::PresentFrameRecorded);
    queueWorkload(1, 0, GameFramebuffer, 30);
    queuePresent(1, 1, ntscVI(GameFramebuffer));
    ASSERT_TRUE(gate.waitUntil([&] { return gate.holding(ThreadPoint::PresentFrameRecorded); }));
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        app->processDeveloperShortcut(Application::DeveloperShortcut::Inspector);
        closed = true;
    });
    const bool ordered =
        gate.waitUntil([&] { return closed.load() || gate.reachedCount(ThreadPoint::InspectorCloseWaits) != 0; });
    EXPECT_FALSE(BufferInspector::destroyedUnderPendingList.load())
        << "the inspector was destroyed while a list that draws it was still to run";
    gate.release(ThreadPoint::PresentFrameRecorded);
    closer.join();
    ASSERT_TRUE(ordered);
    EXPECT_TRUE(BufferInspector::destroyed.load());
    EXPECT_TRUE(waitForPresents(1));
}

} // namespace
} // namespace Vesk::test
