#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "metal_standin/metal.h"

namespace metal_standin::test {

// Each case starts from the default system with no failures queued, inside
// an autorelease pool, and must end with every object it made released and no
// misuse reported.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        setSystem(SystemProfile());
        clearFailures();
        clearMisuses();
        baseline = liveObjects();
        pool = NS::AutoreleasePool::alloc()->init();
    }

    void TearDown() override {
        pool->release();
        systemDevice(0)->gpu().clearHistory();
        EXPECT_EQ(liveObjects(), baseline);
        EXPECT_TRUE(misuses().empty()) << misuses().front();
        clearMisuses();
    }

    MTL::Device* device() const { return systemDevice(0); }

    // Takes the misuses reported so far, leaving none.
    std::vector<std::string> takeMisuses() {
        std::vector<std::string> taken = misuses();
        clearMisuses();
        return taken;
    }

    // Records into a new command buffer of the queue, ends the encoders left
    // open and commits it; takes the misuses reported meanwhile.
    std::vector<std::string> misusesOf(MTL::CommandQueue* queue,
                                       const std::function<void(MTL::CommandBuffer*)>& record) {
        MTL::CommandBuffer* commandBuffer = queue->commandBufferWithUnretainedReferences();
        record(commandBuffer);
        for (MTL::CommandEncoder* encoder : commandBuffer->encoders()) {
            if (!encoder->isEnded()) {
                encoder->endEncoding();
            }
        }
        commandBuffer->commit();
        return takeMisuses();
    }

    static NS::String* text(const char* value) { return NS::String::string(value, NS::UTF8StringEncoding); }

    int64_t baseline = 0;
    NS::AutoreleasePool* pool = nullptr;
};

} // namespace metal_standin::test
