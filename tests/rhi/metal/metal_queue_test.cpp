#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_fixture.h"

namespace sorvo::test {
namespace {

using metal_standin::Call;

class MetalQueueTest : public MetalTest {
public:
    metal_standin::Gpu& standinGpu() { return gpu()->gpu(); }

    // A begun and ended list with one small copy, so that its command buffer
    // has work.
    std::unique_ptr<RenderCommandList> recordedList() {
        auto made = queue->createCommandList();
        made->begin();
        made->copyBufferRegion(scratch->at(0), scratch->at(64), 16);
        made->end();
        return made;
    }

    void SetUp() override {
        MetalTest::SetUp();
        scratch = device->createBuffer(RenderBufferDesc::DefaultBuffer(128));
    }

    void TearDown() override {
        scratch.reset();
        MetalTest::TearDown();
    }

    std::unique_ptr<RenderBuffer> scratch;
};

// Waits go on a command buffer of their own ahead of the lists; the fence and
// the signals complete with the last list.
TEST_F(MetalQueueTest, SubmissionsWaitFirstAndSignalLast) {
    auto lists = std::vector<std::unique_ptr<RenderCommandList>>();
    for (int i = 0; i < 3; i++) {
        lists.push_back(recordedList());
    }
    auto waitFor = device->createCommandSemaphore();
    auto signal = device->createCommandSemaphore();
    auto* waitSemaphore = static_cast<MetalCommandSemaphore*>(waitFor.get());
    auto* signalSemaphore = static_cast<MetalCommandSemaphore*>(signal.get());
    waitSemaphore->event->signal(1);
    const RenderCommandList* submitted[3] = {lists[0].get(), lists[1].get(), lists[2].get()};
    RenderCommandSemaphore* waits[] = {waitFor.get()};
    RenderCommandSemaphore* signals[] = {signal.get()};
    queue->executeCommandLists(submitted, 3, waits, 1, signals, 1, fence.get());
    queue->waitForCommandFence(fence.get());

    const std::vector<MTL::CommandBuffer*> buffers = committed();
    ASSERT_EQ(buffers.size(), 4u);
    EXPECT_EQ(buffers[0]->labelText(), "Wait Command Buffer");
    EXPECT_EQ(buffers[0]->recorder().callNames(), (std::vector<std::string>{"enqueue", "encodeWait", "commit"}));
    EXPECT_EQ(buffers[0]->recorder().callsNamed("encodeWait")[0].values, std::vector<int64_t>{1});
    // The wait took value 1 and advanced it; the signal posts the value as it
    // stands.
    EXPECT_EQ(waitSemaphore->value.load(), 2u);
    for (int i = 1; i <= 2; i++) {
        EXPECT_EQ(buffers[i]->recorder().callNames(),
                  (std::vector<std::string>{"blitCommandEncoder", "enqueue", "commit"}));
    }
    EXPECT_EQ(buffers[3]->recorder().callNames(),
              (std::vector<std::string>{"blitCommandEncoder", "enqueue", "addCompletedHandler", "encodeSignalEvent",
                                        "commit"}));
    EXPECT_EQ(buffers[3]->recorder().callsNamed("encodeSignalEvent")[0].values, std::vector<int64_t>{1});
    EXPECT_EQ(signalSemaphore->value.load(), 1u);
    EXPECT_EQ(signalSemaphore->event->signaledValue(), 1u);
    // The lists let go of their command buffers at submission.
    for (const auto& list : lists) {
        EXPECT_EQ(static_cast<MetalCommandList*>(list.get())->commandBuffer, nullptr);
    }
}

TEST_F(MetalQueueTest, AWaitCommandBufferIsCommittedWithoutSemaphores) {
    auto one = recordedList();
    queue->executeCommandLists(one.get(), nullptr);
    const std::vector<MTL::CommandBuffer*> buffers = committed();
    ASSERT_EQ(buffers.size(), 2u);
    EXPECT_EQ(buffers[0]->recorder().callNames(), (std::vector<std::string>{"enqueue", "commit"}));
    EXPECT_EQ(buffers[1]->labelText(), "Vesk Command List");
}

// Each submission naming the fence allows one wait; the waits return once the
// GPU has completed the lists, whichever thread completes them.
TEST_F(MetalQueueTest, FenceWaitsReturnOncePerSubmission) {
    standinGpu().holdCompletions(true);
    auto first = recordedList();
    queue->executeCommandLists(first.get(), fence.get());
    auto second = recordedList();
    queue->executeCommandLists(second.get(), fence.get());
    std::atomic<int> waited{0};
    std::atomic<bool> completed{false};
    std::thread waiter([&]() {
        queue->waitForCommandFence(fence.get());
        queue->waitForCommandFence(fence.get());
        // Both waits return only after the GPU completed both submissions.
        EXPECT_TRUE(completed.load());
        waited++;
    });
    EXPECT_EQ(standinGpu().pendingCount(), 4u);
    while (standinGpu().pendingCount() > 1) {
        ASSERT_TRUE(standinGpu().completeNext());
    }
    completed = true;
    ASSERT_TRUE(standinGpu().completeNext());
    waiter.join();
    EXPECT_EQ(waited.load(), 1);
}

// A submission without recorded lists still signals its fence, with the waits.
TEST_F(MetalQueueTest, ASubmissionWithoutListsStillSignalsTheFence) {
    auto semaphore = device->createCommandSemaphore();
    RenderCommandSemaphore* signals[] = {semaphore.get()};
    queue->executeCommandLists(nullptr, 0, nullptr, 0, signals, 1, fence.get());
    queue->waitForCommandFence(fence.get());
    const std::vector<MTL::CommandBuffer*> buffers = committed();
    ASSERT_EQ(buffers.size(), 1u);
    EXPECT_EQ(buffers[0]->recorder().countNamed("encodeSignalEvent"), 1u);
}

// Signals and waits taken in turns pair up: 1 and 1, then 2 and 2.
TEST_F(MetalQueueTest, SemaphoreValuesAdvanceWithEachWait) {
    auto semaphore = device->createCommandSemaphore();
    RenderCommandSemaphore* semaphores[] = {semaphore.get()};
    std::vector<int64_t> signalled;
    std::vector<int64_t> waitedFor;
    for (int frame = 0; frame < 3; frame++) {
        auto signalling = recordedList();
        const RenderCommandList* first[] = {signalling.get()};
        queue->executeCommandLists(first, 1, nullptr, 0, semaphores, 1, nullptr);
        auto waiting = recordedList();
        const RenderCommandList* second[] = {waiting.get()};
        queue->executeCommandLists(second, 1, semaphores, 1, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
        for (MTL::CommandBuffer* buffer : committed()) {
            for (const Call& call : buffer->recorder().callsNamed("encodeSignalEvent")) {
                signalled.push_back(call.values[0]);
            }
            for (const Call& call : buffer->recorder().callsNamed("encodeWait")) {
                waitedFor.push_back(call.values[0]);
            }
        }
    }
    EXPECT_EQ(signalled, (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(waitedFor, (std::vector<int64_t>{1, 2, 3}));
}

} // namespace
} // namespace sorvo::test
