/*
 * Checks the Vulkan device against Mesa's software driver: its description and capability report,
 * device choice by name, how command queues share the driver's real queues, and the pure helpers
 * that choose queue families and the HDR preference. The fixture tests work through the created
 * device and read VulkanDevice and VulkanCommandQueue fields directly. The plain TEST cases call
 * the helpers with made-up inputs and need no device.
 */
#include <cstdio>

#include "vulkan_backend_fixture.h"
#include "vulkan_commands.h"
#include "vulkan_resources.h"

namespace sorvo::test {
namespace {

using VulkanDeviceTest = VulkanBackendTest;

// The capability report for Mesa's software driver: what it lacks must read as
// missing, so that the renderer takes its bounded paths.
TEST_F(VulkanDeviceTest, CapabilityReportMatchesTheSoftwareDriver) {
    const RenderDeviceCapabilities& caps = device->getCapabilities();
    const RenderDeviceDescription& description = device->getDescription();
    // The printed report only documents the driver in the test log; the expectations below decide
    // the outcome.
    printf("device: %s (type %u, vendor 0x%X, driver 0x%llX, %llu MiB)\n", description.name.c_str(),
           unsigned(description.type), description.vendor, (unsigned long long)description.driverVersion,
           (unsigned long long)(description.dedicatedVideoMemory >> 20));
    printf("raytracing %d, raytracingStateUpdate %d, sampleLocations %d, descriptorIndexing %d, "
           "scalarBlockLayout %d, samplerMirrorClampToEdge %d, presentWait %d, displayTiming %d, preferHDR %d, "
           "geometryShader %d, bufferDeviceAddress %d, uma %d, maxTextureSize %llu, colour samples 0x%X, "
           "depth samples 0x%X\n",
           caps.raytracing, caps.raytracingStateUpdate, caps.sampleLocations, caps.descriptorIndexing,
           caps.scalarBlockLayout, caps.samplerMirrorClampToEdge, caps.presentWait, caps.displayTiming, caps.preferHDR,
           caps.geometryShader, caps.bufferDeviceAddress, caps.uma, (unsigned long long)caps.maxTextureSize,
           device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM),
           device->getSampleCountsSupported(RenderFormat::D32_FLOAT));

    // Whatever the software driver lacks must read as false here, and resolve modes and timestamp
    // queries must read as present.
    EXPECT_NE(description.name.find("llvmpipe"), std::string::npos);
    EXPECT_EQ(description.type, RenderDeviceType::CPU);
    EXPECT_FALSE(caps.descriptorIndexing);
    EXPECT_FALSE(caps.sampleLocations);
    EXPECT_FALSE(caps.presentWait);
    EXPECT_FALSE(caps.raytracing);
    EXPECT_FALSE(caps.raytracingStateUpdate);
    EXPECT_TRUE(caps.resolveModes);
    EXPECT_TRUE(caps.timestampQueries);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::R8G8B8A8_UNORM), 0x5u);
    EXPECT_EQ(device->getSampleCountsSupported(RenderFormat::D32_FLOAT), 0x5u);
    EXPECT_EQ(renderInterface->getCapabilities().shaderFormat, RenderShaderFormat::SPIRV);
    EXPECT_FALSE(device->beginCapture());
    EXPECT_FALSE(device->endCapture());
    // Null descriptors are there, so no stand-in vertex buffer is made.
    EXPECT_TRUE(vulkanDevice()->nullDescriptorSupported);
    EXPECT_EQ(vulkanDevice()->nullBuffer, nullptr);
}

// Creating by the first listed name returns that device.
TEST_F(VulkanDeviceTest, PreferredNameChoosesAndUnknownNameFallsBack) {
    const std::vector<std::string>& names = renderInterface->getDeviceNames();
    ASSERT_FALSE(names.empty());
    auto named = renderInterface->createDevice(names.front());
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDescription().name, names.front());
    // A name that matches nothing still gives a device, the first listed one, rather than failing.
    auto fallback = renderInterface->createDevice("No Such GPU");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->getDescription().name, names.front());
}

TEST_F(VulkanDeviceTest, CommandQueuesSpreadOverRealQueuesAndReattach) {
    VulkanDevice* vd = vulkanDevice();
    // The family chosen for the first command-list kind supplies the real queues that command
    // queues are spread over.
    VulkanQueueFamily& family = vd->queueFamilies[vd->queueFamilyIndices[0]];
    const size_t realQueues = family.queues.size();
    ASSERT_GE(realQueues, 1u);
    ASSERT_LE(realQueues, 4u);

    std::vector<std::unique_ptr<RenderCommandQueue>> queues;
    // One more command queue than real queues, so at least one real queue is shared.
    for (size_t i = 0; i < realQueues + 1; i++) {
        queues.push_back(device->createCommandQueue(RenderCommandListType::DIRECT));
    }
    // The fixture's own queue took the first real queue.
    for (size_t i = 0; i < queues.size(); i++) {
        auto* vq = static_cast<VulkanCommandQueue*>(queues[i].get());
        // The fixture's queue holds index 0, so new queues continue from 1 and wrap: with 2 real
        // queues they get 1, 0, 1, and with 4 they get 1, 2, 3, 0, 1.
        EXPECT_EQ(vq->queueIndex, (i + 1) % realQueues) << i;
    }
    // Everyone shares one mutex per real queue.
    for (const VulkanQueue& real : family.queues) {
        EXPECT_NE(real.mutex, nullptr);
    }
    // Releasing the first new queue frees its place on index 1, and the next queue, made as COPY,
    // is expected to land on that freed index.
    if (realQueues > 1) {
        auto* second = static_cast<VulkanCommandQueue*>(queues[0].get());
        const uint32_t freed = second->queueIndex;
        queues[0].reset();
        auto again = device->createCommandQueue(RenderCommandListType::COPY);
        EXPECT_EQ(static_cast<VulkanCommandQueue*>(again.get())->queueIndex, freed);
    }
}

// Each entry starts with a family's queue flags; the choice names one family index for each
// command-list kind.
TEST(VulkanQueueFamilies, ChoosesSpecialisedFamilies) {
    const VkQueueFlags all = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
    {
        // One family that does everything serves all three kinds.
        const VulkanQueueFamilyChoice choice = chooseQueueFamilies({{all, 16, 0, {}}});
        EXPECT_EQ(choice.direct, 0u);
        EXPECT_EQ(choice.compute, 0u);
        EXPECT_EQ(choice.copy, 0u);
    }
    // clang-format off
    {
        // Dedicated compute and transfer families are preferred.
        const VulkanQueueFamilyChoice choice = chooseQueueFamilies({{all, 1, 0, {}},
                                                                    {VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT, 4, 0, {}},
                                                                    {VK_QUEUE_TRANSFER_BIT, 2, 0, {}}});
        // Compute takes the compute-and-transfer family 1 over the all-purpose one, and copy takes
        // the transfer-only family 2, while direct needs graphics and stays on 0.
        EXPECT_EQ(choice.direct, 0u);
        EXPECT_EQ(choice.compute, 1u);
        EXPECT_EQ(choice.copy, 2u);
    }
    // clang-format on
    {
        // Among equals, a family an earlier pass did not take wins.
        const VulkanQueueFamilyChoice choice = chooseQueueFamilies({{all, 1, 0, {}}, {all, 1, 0, {}}});
        EXPECT_EQ(choice.direct, 0u);
        EXPECT_EQ(choice.compute, 1u);
    }
    {
        // With no families at all every choice falls back to 0.
        const VulkanQueueFamilyChoice choice = chooseQueueFamilies({});
        EXPECT_EQ(choice.direct, 0u);
        EXPECT_EQ(choice.copy, 0u);
    }
}

TEST(VulkanMemory, PreferHDRNeedsMoreThanHalfAGibibyte) {
    // 0x20000000 bytes is exactly 512 MiB, half a GiB, and is not enough; one byte more is.
    EXPECT_FALSE(preferHDRForMemory(0x20000000ull));
    EXPECT_TRUE(preferHDRForMemory(0x20000001ull));
}

} // namespace
} // namespace sorvo::test
