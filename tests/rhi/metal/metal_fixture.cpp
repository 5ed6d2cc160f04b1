/*
 * Brackets each Metal test: SetUp opens the session, then the autorelease pool, then the device;
 * TearDown closes the queue and device before releasing the pool and ending the session.
 */
#include "metal_fixture.h"

#include "metal_device.h"

namespace sorvo::test {

void MetalTest::SetUp() {
    session.begin(systemProfile());
    pool = NS::AutoreleasePool::alloc()->init();
    readsBack = false;
    ASSERT_TRUE(openDevice(CreateMetalInterface()));
}

void MetalTest::TearDown() {
    closeQueue();
    device.reset();
    renderInterface.reset();
    pool->release();
    session.end();
}

MetalDevice* MetalTest::metalDevice() const { return static_cast<MetalDevice*>(device.get()); }

// Consumes committed(), so a second call returns only buffers committed after the first.
std::vector<MTL::CommandEncoder*> MetalTest::committedEncoders() {
    std::vector<MTL::CommandEncoder*> encoders;
    for (MTL::CommandBuffer* commandBuffer : committed()) {
        for (MTL::CommandEncoder* encoder : commandBuffer->encoders()) {
            encoders.push_back(encoder);
        }
    }
    return encoders;
}

} // namespace sorvo::test
