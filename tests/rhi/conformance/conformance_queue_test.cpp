/*
 * Exercises command queues, lists, fences and semaphores. It covers reuse over many rounds,
 * chained submissions, several queues submitting from their own threads, and objects created on
 * several threads at once. Each test builds its buffers through the fixture and drops the setup
 * work already recorded. It then submits and compares the recorded work, and compares read-back
 * contents only where the backend executes work.
 */
#include <cstring>
#include <thread>

#include "conformance_fixture.h"
#include "sorvo/render_builders.h"

namespace sorvo::test {
namespace {

// One list and one fence, begun, submitted and waited for many times; each
// round leaves its mark in a different word.
TEST_P(QueueConformance, FenceAndListAreReusedManyTimes) {
    constexpr uint32_t rounds = 300;
    std::vector<uint32_t> values(rounds);
    for (uint32_t i = 0; i < rounds; i++) {
        values[i] = 0xA5000000u | i;
    }
    auto source = makeFilledBuffer(values.data(), rounds * 4, RenderBufferFlag::NONE);
    auto destination = makeBuffer(RenderHeapType::DEFAULT, rounds * 4, RenderBufferFlag::NONE);
    forgetRecordedWork();
    for (uint32_t i = 0; i < rounds; i++) {
        list->begin();
        // Round i copies source word i to destination word rounds-1-i, reversing the order: i=0
        // writes word 299, and i=299 writes word 0. Each round writes a different word, so a
        // skipped round or a replay of stale commands leaves a wrong value.
        list->copyBufferRegion(destination->at(uint64_t(rounds - 1 - i) * 4), source->at(uint64_t(i) * 4), 4);
        submitAndWait();
    }
    // One four-byte copy per round, 300 in all.
    expectRecordedWork(std::vector<std::string>(rounds, "copy buffer 4"));
    const std::vector<uint8_t> bytes = readBuffer(destination.get(), rounds * 4);
    const auto* words = reinterpret_cast<const uint32_t*>(bytes.data());
    // The backend check sits in the loop condition, so no word is compared on backends that only
    // record.
    for (uint32_t i = 0; backend().executesWork() && i < rounds; i++) {
        ASSERT_EQ(words[rounds - 1 - i], values[i]) << i;
    }
}

// Semaphores order two submissions; the second carries the fence.
TEST_P(QueueConformance, SemaphoresChainSubmissions) {
    const uint32_t pattern[4] = {1, 2, 3, 4};
    auto source = makeFilledBuffer(pattern, sizeof(pattern), RenderBufferFlag::NONE);
    auto middle = makeBuffer(RenderHeapType::DEFAULT, sizeof(pattern), RenderBufferFlag::NONE);
    auto last = makeBuffer(RenderHeapType::DEFAULT, sizeof(pattern), RenderBufferFlag::NONE);
    auto semaphore = device->createCommandSemaphore();
    ASSERT_TRUE(semaphore->isValid());
    auto secondList = queue->createCommandList();
    forgetRecordedWork();
    for (int round = 0; round < 20; round++) {
        list->begin();
        list->copyBuffer(middle.get(), source.get());
        list->end();
        secondList->begin();
        // The second list puts a barrier on middle, which the first list has just written, before
        // copying out of it.
        secondList->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{middle.get(), 1});
        secondList->copyBuffer(last.get(), middle.get());
        secondList->end();
        RenderCommandSemaphore* semaphores[] = {semaphore.get()};
        const RenderCommandList* first[] = {list.get()};
        const RenderCommandList* second[] = {secondList.get()};
        // The first submission signals the semaphore and carries no fence. The second waits on the
        // semaphore and signals the fence, so waiting on the fence covers both submissions.
        queue->executeCommandLists(first, 1, nullptr, 0, semaphores, 1, nullptr);
        queue->executeCommandLists(second, 1, semaphores, 1, nullptr, 0, fence.get());
        queue->waitForCommandFence(fence.get());
        // Checked inside the loop, so each take holds just that round's two 16-byte copies.
        expectRecordedWork({"copy buffer 16", "copy buffer 16"});
    }
    const std::vector<uint8_t> bytes = readBuffer(last.get(), sizeof(pattern));
    if (backend().executesWork()) {
        EXPECT_EQ(memcmp(bytes.data(), pattern, sizeof(pattern)), 0);
    }
}

// Several command queues of every kind submit from their own threads at once.
TEST_P(QueueConformance, VirtualQueuesSubmitFromSeveralThreads) {
    constexpr int threadCount = 4;
    constexpr uint32_t rounds = 60;
    constexpr uint32_t words = 256;
    const RenderCommandListType types[threadCount] = {RenderCommandListType::DIRECT, RenderCommandListType::COMPUTE,
                                                      RenderCommandListType::COPY, RenderCommandListType::DIRECT};
    struct Worker {
        std::unique_ptr<RenderCommandQueue> queue;
        std::unique_ptr<RenderCommandList> list;
        std::unique_ptr<RenderCommandFence> fence;
        std::unique_ptr<RenderBuffer> upload;
        std::unique_ptr<RenderBuffer> target;
        std::unique_ptr<RenderBuffer> readback;
    };
    // Each thread owns its queue, list, fence and three buffers. The threads share only the device
    // and the mismatch vector, in which each thread uses its own slot.
    Worker workers[threadCount];
    for (int t = 0; t < threadCount; t++) {
        Worker& w = workers[t];
        w.queue = device->createCommandQueue(types[t]);
        w.list = w.queue->createCommandList();
        w.fence = device->createCommandFence();
        w.upload = makeBuffer(RenderHeapType::UPLOAD, words * 4, RenderBufferFlag::NONE);
        w.target = makeBuffer(RenderHeapType::DEFAULT, words * 4, RenderBufferFlag::NONE);
        w.readback = makeBuffer(RenderHeapType::READBACK, words * 4, RenderBufferFlag::NONE);
        // A failed assertion here ends the test before any thread starts.
        ASSERT_TRUE(w.queue->isValid());
    }

    std::vector<std::thread> threads;
    std::vector<int> mismatches(threadCount, 0);
    const bool checkResults = backend().executesWork();
    for (int t = 0; t < threadCount; t++) {
        threads.emplace_back([&, t]() {
            Worker& w = workers[t];
            for (uint32_t round = 0; round < rounds; round++) {
                auto* upload = static_cast<uint32_t*>(w.upload->map());
                for (uint32_t i = 0; i < words; i++) {
                    // Thread bits start at bit 24, round bits at bit 12, and the word index takes
                    // the low 12 bits. With 256 words and 60 rounds these fields never overlap;
                    // for example, thread 2, round 5, word 7 gives 0x02005007.
                    upload[i] = (uint32_t(t) << 24) | (round << 12) | i;
                }
                w.upload->unmap();
                w.list->begin();
                w.list->copyBuffer(w.target.get(), w.upload.get());
                w.list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{w.target.get(), 1});
                w.list->copyBuffer(w.readback.get(), w.target.get());
                w.list->barriers(RenderBarrierStage::COPY, RenderBufferBarrier{w.readback.get(), 1});
                w.list->end();
                // Waits on this thread's own fence before mapping readback, so both copies have
                // finished when the data is checked.
                w.queue->executeCommandLists(w.list.get(), w.fence.get());
                w.queue->waitForCommandFence(w.fence.get());
                const auto* read = static_cast<const uint32_t*>(w.readback->map());
                for (uint32_t i = 0; checkResults && i < words; i++) {
                    // Each thread adds only to its own element, so the threads need no lock.
                    mismatches[t] += read[i] != ((uint32_t(t) << 24) | (round << 12) | i) ? 1 : 0;
                }
                w.readback->unmap();
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < threadCount; t++) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
    }
    if (std::optional<std::vector<std::string>> work = backend().takeRecordedWork(device.get())) {
        // Two buffer copies per round on each thread: 4 * 60 * 2 = 480 entries.
        EXPECT_EQ(work->size(), size_t(threadCount) * rounds * 2);
    }
}

// The renderer compiles pipelines and makes sets on several threads at once.
TEST_P(QueueConformance, ObjectsAreCreatedFromSeveralThreads) {
    // One shader shared by every thread; everything else is created inside each iteration.
    auto shader = makeShader(TestProgram::FillCompute);
    std::vector<std::thread> threads;
    std::vector<int> invalid(4, 0);
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 25; i++) {
                RenderDescriptorSetBuilder setBuilder;
                setBuilder.begin();
                setBuilder.addReadWriteStructuredBuffer(0);
                // The texture count cycles 1, 2, 3 with i, so set layouts of different shapes are
                // built at the same time.
                setBuilder.addTexture(1, uint32_t(1 + i % 3));
                setBuilder.end();
                RenderPipelineLayoutBuilder layoutBuilder;
                layoutBuilder.begin();
                layoutBuilder.addPushConstant(12, RenderShaderStageFlag::COMPUTE);
                layoutBuilder.addDescriptorSet(setBuilder);
                layoutBuilder.end();
                auto layout = device->createPipelineLayout(layoutBuilder.getPipelineLayoutDesc());
                auto set = device->createDescriptorSet(setBuilder.getDescriptorSetDesc());
                auto buffer = device->createBuffer(RenderBufferDesc::DefaultBuffer(256, RenderBufferFlag::STORAGE));
                set->setBuffer(0, buffer.get());
                // The spec constant takes the value i, so each iteration asks for a differently
                // specialised pipeline.
                const RenderSpecConstant constant{0, uint32_t(i)};
                RenderComputePipelineDesc desc;
                desc.pipelineLayout = layout.get();
                desc.computeShader = shader.get();
                desc.specConstants = &constant;
                desc.specConstantsCount = 1;
                auto pipeline = device->createComputePipeline(desc);
                // Counts the iteration as a failure if any of its four objects is invalid; each
                // thread writes only its own counter.
                invalid[t] += (layout->isValid() && set->isValid() && buffer->isValid() && pipeline->isValid()) ? 0 : 1;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int t = 0; t < 4; t++) {
        EXPECT_EQ(invalid[t], 0) << t;
    }
}

} // namespace
} // namespace sorvo::test
