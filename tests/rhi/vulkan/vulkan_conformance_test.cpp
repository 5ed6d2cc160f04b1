#include <cstdlib>

#include "conformance_suites.h"
#include "vkalloc/vkalloc.h"
#include "vulkan_conformance_backend.h"
#include "vulkan_fixture.h"
#include "vulkan_probes.h"

// What only this backend can answer of the hardware interface's promises:
// its memory requests, its stand-ins for null descriptors, a queue that fails
// to submit, a loader without drivers.
namespace sorvo::test {
namespace {

using VulkanMemoryConformance = VulkanTest;

TEST_F(VulkanMemoryConformance, CommittedAndPooledBuffersAllocate) {
    RenderBufferDesc desc = RenderBufferDesc::UploadBuffer(256);
    desc.committed = true;
    auto committed = device->createBuffer(desc);
    ASSERT_TRUE(committed->isValid());
    EXPECT_EQ(allocationFlags(committed.get()),
              vkalloc::AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE | vkalloc::AllocationFlag::DEDICATED_MEMORY);

    RenderPoolDesc poolDesc;
    poolDesc.heapType = RenderHeapType::READBACK;
    auto pool = device->createPool(poolDesc);
    ASSERT_TRUE(pool->isValid());
    auto pooled = pool->createBuffer(RenderBufferDesc::ReadbackBuffer(128));
    ASSERT_TRUE(pooled->isValid());
    EXPECT_TRUE(allocatedFromPool(pooled.get(), pool.get()));
}

// A device without null descriptors points cleared entries at zeroed
// stand-ins; the software driver has null descriptors, so the stand-ins are
// made here by hand and the shared scenarios with cleared entries run again.
using VulkanNullDescriptorStandIns = DrawConformance;

TEST_P(VulkanNullDescriptorStandIns, ClearedStorageBufferIsNotWritten) {
    ASSERT_TRUE(useNullDescriptorStandIns(device.get()));
    runDispatchWritesBufferScenario(*this);
}

TEST_P(VulkanNullDescriptorStandIns, ClearedTextureReadsZero) {
    ASSERT_TRUE(useNullDescriptorStandIns(device.get()));
    runTexturedDrawScenario(*this);
}

INSTANTIATE_TEST_SUITE_P(Backend, VulkanNullDescriptorStandIns, ::testing::Values(vulkanConformanceBackend()),
                         backendName);

using VulkanQueueConformance = VulkanTest;

// A submission that never reaches the GPU must not leave its fence's waiter
// hanging.
TEST_F(VulkanQueueConformance, FailedSubmitReleasesTheFenceWait) {
    list->begin();
    list->end();
    std::string printed;
    {
        // Detached from its real queue, the submission fails.
        DetachedQueue detached(queue.get());
        testing::internal::CaptureStderr();
        queue->executeCommandLists(list.get(), fence.get());
        printed = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(printed.find("vkQueueSubmit failed with error code"), std::string::npos);
    queue->waitForCommandFence(fence.get());

    // The fence still works for the next real submission.
    list->begin();
    submitAndWait();
}

// Creation failures are visible: a loader without any driver gives no
// interface, and says why.
TEST(VulkanInterfaceFailure, NoDriverGivesNoInterface) {
    setenv("VK_ICD_FILENAMES", "/nonexistent/no_driver.json", 1);
    testing::internal::CaptureStderr();
    auto renderInterface = CreateVulkanInterface();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(renderInterface, nullptr);
    // Without a driver the loader offers no surface extension either.
    EXPECT_NE(printed.find("Missing required extension: VK_KHR_surface.\n"
                           "Unable to create instance. Required extensions are missing.\n"),
              std::string::npos)
        << printed;
}

} // namespace
} // namespace sorvo::test
