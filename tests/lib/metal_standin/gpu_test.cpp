#include <functional>
#include <thread>

#include "standin_fixture.h"

namespace metal_standin::test {
namespace {

using GpuStandin = StandinTest;

// Buffers of one queue run in enqueue order; a buffer waiting for an event
// runs once another buffer's signal has reached the value, whichever queue
// carries it. Handlers run scheduled first, then completed.
TEST_F(GpuStandin, CommandBuffersRunInQueueAndEventOrder) {
    MTL::CommandQueue* first = device()->newCommandQueue();
    MTL::CommandQueue* second = device()->newCommandQueue();
    MTL::Event* event = device()->newEvent();
    std::vector<std::string> order;

    // Waits for the event to reach 2, so it cannot run until signalTwo commits.
    MTL::CommandBuffer* waiting = first->commandBufferWithUnretainedReferences();
    waiting->encodeWait(event, 2);
    waiting->addScheduledHandler([&](MTL::CommandBuffer*) { order.push_back("waiting scheduled"); });
    waiting->addCompletedHandler([&](MTL::CommandBuffer*) { order.push_back("waiting completed"); });
    // Queued on the same queue after waiting, so it is blocked behind it.
    MTL::CommandBuffer* behind = first->commandBufferWithUnretainedReferences();
    behind->addCompletedHandler([&](MTL::CommandBuffer*) { order.push_back("behind completed"); });
    // Enqueued first, committed last: it still runs first on its queue.
    waiting->enqueue();
    // Neither buffer can run yet: behind is held by queue order and waiting by the event.
    behind->commit();
    waiting->commit();
    EXPECT_EQ(device()->gpu().pendingCount(), 2u);
    EXPECT_TRUE(order.empty());

    MTL::CommandBuffer* signalOne = second->commandBufferWithUnretainedReferences();
    signalOne->encodeSignalEvent(event, 1);
    signalOne->commit();
    // The second queue is not blocked, so this signal runs at once; 1 is below the awaited 2, so
    // both buffers on the first queue stay pending.
    EXPECT_EQ(event->signaledValue(), 1u);
    EXPECT_EQ(device()->gpu().pendingCount(), 2u);

    MTL::CommandBuffer* signalTwo = second->commandBufferWithUnretainedReferences();
    signalTwo->encodeSignalEvent(event, 2);
    signalTwo->commit();
    // Reaching 2 runs waiting and then behind inside this commit, with scheduled handlers before
    // completed ones.
    EXPECT_EQ(order, (std::vector<std::string>{"waiting scheduled", "waiting completed", "behind completed"}));
    EXPECT_EQ(waiting->status(), MTL::CommandBufferStatusCompleted);
    // waiting, behind, signalOne and signalTwo.
    EXPECT_EQ(device()->gpu().committed().size(), 4u);

    // A lower signal never lowers the value.
    MTL::CommandBuffer* signalLow = second->commandBufferWithUnretainedReferences();
    signalLow->encodeSignalEvent(event, 1);
    signalLow->commit();
    EXPECT_EQ(event->signaledValue(), 2u);
    event->release();
    second->release();
    first->release();
}

TEST_F(GpuStandin, HeldCompletionsRunOneByOneFromAnyThread) {
    MTL::CommandQueue* queue = device()->newCommandQueue();
    // While held, committed buffers finish only through completeNext or when the hold is lifted.
    device()->gpu().holdCompletions(true);
    int completed = 0;
    for (int i = 0; i < 3; i++) {
        MTL::CommandBuffer* commandBuffer = queue->commandBufferWithUnretainedReferences();
        commandBuffer->addCompletedHandler([&completed](MTL::CommandBuffer*) { completed++; });
        commandBuffer->commit();
    }
    EXPECT_EQ(completed, 0);
    // completeNext returns true when it finished a buffer.
    EXPECT_TRUE(device()->gpu().completeNext());
    EXPECT_EQ(completed, 1);
    // join before the check, so the completion from the other thread has run.
    std::thread([this]() { device()->gpu().completeNext(); }).join();
    EXPECT_EQ(completed, 2);
    // Lifting the hold completes the last held buffer straight away.
    device()->gpu().holdCompletions(false);
    EXPECT_EQ(completed, 3);
    // Nothing is left, so completeNext returns false.
    EXPECT_FALSE(device()->gpu().completeNext());
    queue->release();
}

// Counter samples take increasing GPU times in the order they were encoded,
// the start and end of a blit pass's attachment included.
TEST_F(GpuStandin, CounterSamplesFollowTheGpuClock) {
    MTL::CounterSampleBufferDescriptor* descriptor = MTL::CounterSampleBufferDescriptor::alloc()->init();
    descriptor->setCounterSet(device()->counterSets()->object<MTL::CounterSet>(1));
    // Four samples of 8 bytes each resolve to the 32 bytes checked below.
    descriptor->setSampleCount(4);
    MTL::CounterSampleBuffer* samples = device()->newCounterSampleBuffer(descriptor, nullptr);
    descriptor->release();
    ASSERT_NE(samples, nullptr);

    MTL::CommandQueue* queue = device()->newCommandQueue();
    MTL::CommandBuffer* commandBuffer = queue->commandBufferWithUnretainedReferences();
    MTL::ComputeCommandEncoder* compute = commandBuffer->computeCommandEncoder(MTL::DispatchTypeConcurrent);
    // Index 3 is sampled first, by the compute encoder, so it gets the earliest time.
    compute->sampleCountersInBuffer(samples, 3, true);
    compute->endEncoding();
    MTL::BlitPassDescriptor* pass = MTL::BlitPassDescriptor::blitPassDescriptor();
    pass->sampleBufferAttachments()->object(0)->setSampleBuffer(samples);
    pass->sampleBufferAttachments()->object(0)->setStartOfEncoderSampleIndex(0);
    // The blit pass samples index 0 when it starts and index 1 when it ends, after the compute
    // sample.
    pass->sampleBufferAttachments()->object(0)->setEndOfEncoderSampleIndex(1);
    commandBuffer->blitCommandEncoder(pass)->endEncoding();
    commandBuffer->commit();

    NS::Data* data = samples->resolveCounterRange(NS::Range::Make(0, 4));
    ASSERT_EQ(data->length(), 32u);
    const auto* values = static_cast<const uint64_t*>(data->bytes());
    EXPECT_GT(values[3], 0u);
    EXPECT_GT(values[0], values[3]);
    EXPECT_GT(values[1], values[0]);
    // Index 2 is never sampled and stays zero.
    EXPECT_EQ(values[2], 0u);
    // Start 2 plus length 3 reaches past the four samples, so nothing is resolved and one misuse
    // is reported.
    EXPECT_EQ(samples->resolveCounterRange(NS::Range::Make(2, 3)), nullptr);
    EXPECT_EQ(takeMisuses().size(), 1u);
    samples->release();
    queue->release();
}

// What Metal's validation refuses is reported: encoders overlapping, calls
// after endEncoding, draws and dispatches without a pipeline state, commits
// with an open encoder or a second time, encoding into a committed buffer.
TEST_F(GpuStandin, EncoderMisuseIsReported) {
    MTL::CommandQueue* queue = device()->newCommandQueue();
    MTL::Buffer* buffer = device()->newBuffer(64, MTL::ResourceStorageModeShared);
    struct Case {
        const char* expected;
        std::function<void(MTL::CommandBuffer*)> record;
    };
    // Each case records into its own buffer through misusesOf and must produce exactly one report
    // containing its expected text.
    const Case cases[] = {
        {"previous one of the command buffer has not ended",
         [](MTL::CommandBuffer* cb) {
             // The compute encoder is still open when the blit encoder is asked for.
             cb->computeCommandEncoder(MTL::DispatchTypeConcurrent);
             cb->blitCommandEncoder(nullptr)->endEncoding();
         }},
        {"on an encoder that has ended",
         [buffer](MTL::CommandBuffer* cb) {
             MTL::BlitCommandEncoder* blit = cb->blitCommandEncoder(nullptr);
             blit->endEncoding();
             blit->fillBuffer(buffer, NS::Range::Make(0, 4), 0);
         }},
        {"without a compute pipeline state",
         [](MTL::CommandBuffer* cb) {
             MTL::ComputeCommandEncoder* compute = cb->computeCommandEncoder(MTL::DispatchTypeConcurrent);
             compute->dispatchThreadgroups(MTL::Size::Make(1, 1, 1), MTL::Size::Make(8, 8, 1));
             compute->endEncoding();
         }},
        {"range outside the buffer",
         [buffer](MTL::CommandBuffer* cb) {
             MTL::BlitCommandEncoder* blit = cb->blitCommandEncoder(nullptr);
             // Bytes 60 to 67 run past the end of the 64-byte buffer.
             blit->fillBuffer(buffer, NS::Range::Make(60, 8), 0);
             blit->endEncoding();
         }},
        {"render pass without any attachment texture",
         [](MTL::CommandBuffer* cb) {
             // A fresh render pass descriptor has no attachment texture.
             cb->renderCommandEncoder(MTL::RenderPassDescriptor::renderPassDescriptor())->endEncoding();
         }},
        {"debug group still pushed",
         [](MTL::CommandBuffer* cb) {
             MTL::BlitCommandEncoder* blit = cb->blitCommandEncoder(nullptr);
             // The group is never popped before endEncoding.
             blit->pushDebugGroup(text("group"));
             blit->endEncoding();
         }},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> reported = misusesOf(queue, c.record);
        ASSERT_EQ(reported.size(), 1u) << c.expected;
        EXPECT_NE(reported[0].find(c.expected), std::string::npos) << reported[0];
    }

    MTL::CommandBuffer* open = queue->commandBufferWithUnretainedReferences();
    MTL::BlitCommandEncoder* blit = open->blitCommandEncoder(nullptr);
    // This first commit is reported because the blit encoder is still open.
    open->commit();
    open->commit();
    // The second commit and this fill each give a report that mentions committed.
    blit->fillBuffer(buffer, NS::Range::Make(0, 4), 0);
    const std::vector<std::string> reported = takeMisuses();
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_NE(reported[0].find("commit with an encoder that has not ended"), std::string::npos);
    EXPECT_NE(reported[1].find("committed"), std::string::npos);
    EXPECT_NE(reported[2].find("committed"), std::string::npos);
    buffer->release();
    queue->release();
}

TEST_F(GpuStandin, EncodersRecordTheirCallsInOrder) {
    MTL::CommandQueue* queue = device()->newCommandQueue();
    MTL::Buffer* buffer = device()->newBuffer(256, MTL::ResourceStorageModeShared);
    MTL::CommandBuffer* commandBuffer = queue->commandBufferWithUnretainedReferences();
    commandBuffer->setLabel(text("work"));
    MTL::BlitCommandEncoder* blit = commandBuffer->blitCommandEncoder(nullptr);
    blit->setLabel(text("copies"));
    blit->copyFromBuffer(buffer, 0, buffer, 128, 64);
    blit->endEncoding();
    commandBuffer->commit();
    EXPECT_EQ(commandBuffer->labelText(), "work");
    // setLabel is not recorded; only the encoder creation and the commit are.
    EXPECT_EQ(commandBuffer->recorder().callNames(), (std::vector<std::string>{"blitCommandEncoder", "commit"}));
    ASSERT_EQ(commandBuffer->encoders().size(), 1u);
    MTL::CommandEncoder* encoder = commandBuffer->encoders()[0];
    EXPECT_EQ(encoder->labelText(), "copies");
    EXPECT_EQ(encoder->recorder().callNames(), (std::vector<std::string>{"copyFromBuffer", "endEncoding"}));
    const Call copy = encoder->recorder().callsNamed("copyFromBuffer")[0];
    EXPECT_EQ(copy.objects, (std::vector<const void*>{buffer, buffer}));
    // Source offset 0, destination offset 128 and size 64, in argument order.
    EXPECT_EQ(copy.values, (std::vector<int64_t>{0, 128, 64}));
    buffer->release();
    queue->release();
}

} // namespace
} // namespace metal_standin::test
