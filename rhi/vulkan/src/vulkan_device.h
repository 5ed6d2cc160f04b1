#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "vkalloc/vkalloc.h"
#include "vulkan_common.h"

namespace sorvo {

struct VulkanCommandQueue;

// Extension-name sets, fixed for the process.
const std::vector<const char*>& vulkanRequiredInstanceExtensions();
const std::vector<const char*>& vulkanOptionalInstanceExtensions();
const std::vector<const char*>& vulkanRequiredDeviceExtensions();
const std::vector<const char*>& vulkanOptionalDeviceExtensions();

struct VulkanInterface : RenderInterface {
    VkInstance instance = VK_NULL_HANDLE;
    VkApplicationInfo appInfo = {};
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;

    VulkanInterface();
    ~VulkanInterface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

// One real queue of the device.
struct VulkanQueue {
    VkQueue vk = VK_NULL_HANDLE;
    // Made when the first command queue attaches; held around every submission
    // and presentation on this queue, from any thread.
    std::unique_ptr<std::mutex> mutex;
    // The command queues attached here. Written by the thread that creates and
    // destroys command queues (one at a time per device).
    std::set<const VulkanCommandQueue*> virtualQueues;
};

struct VulkanQueueFamily {
    std::vector<VulkanQueue> queues;

    void add(VulkanCommandQueue* commandQueue);
    void remove(VulkanCommandQueue* commandQueue);
};

// Facts the device learned while choosing queue families, for tests and for
// the capability report.
struct VulkanQueueFamilyChoice {
    uint32_t direct = 0;
    uint32_t compute = 0;
    uint32_t copy = 0;
};

// Picks the direct, compute and copy families from the families' flags and
// queue counts: the most specialised family that can do the work, preferring
// more queues and families an earlier pass did not take.
VulkanQueueFamilyChoice chooseQueueFamilies(const std::vector<VkQueueFamilyProperties>& families);

struct VulkanDevice : RenderDevice {
    VkDevice vk = VK_NULL_HANDLE;
    VulkanInterface* renderInterface = nullptr;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties physicalDeviceProperties = {};
    std::unique_ptr<vkalloc::Allocator> allocator;
    uint32_t queueFamilyIndices[3] = {};
    std::vector<VulkanQueueFamily> queueFamilies;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    VkPhysicalDeviceRayTracingPipelinePropertiesKHR rtPipelineProperties = {};
    VkPhysicalDeviceSampleLocationsPropertiesEXT sampleLocationProperties = {};
    std::unique_ptr<RenderBuffer> nullBuffer;
    bool loadStoreOpNoneSupported = false;
    bool nullDescriptorSupported = false;

    // Stand-ins written into descriptors that are cleared on devices without
    // null descriptors, so that a cleared entry never keeps a stale resource.
    struct NullResources {
        std::unique_ptr<RenderBuffer> buffer;
        VkBufferView texelBufferView = VK_NULL_HANDLE;
        VkImage image = VK_NULL_HANDLE;
        vkalloc::Allocation* imageAllocation = nullptr;
        VkImageView imageView = VK_NULL_HANDLE;
        VkSampler sampler = VK_NULL_HANDLE;
    } nullResources;

    VulkanDevice(VulkanInterface* renderInterface, const std::string& preferredDeviceName);
    ~VulkanDevice() override;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure>
    createAccelerationStructure(const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    uint32_t getSampleCountsSupported(RenderFormat format) const override;
    bool beginCapture() override;
    bool endCapture() override;

    bool isValid() const { return vk != VK_NULL_HANDLE; }
    void release();

    // The stand-in sampler every device needs (sampler descriptors have no
    // null form).
    bool createNullSampler();
    // The stand-ins of a device without null descriptors: zero-filled, so a
    // cleared descriptor reads zeros as a null descriptor would.
    bool createNullResources();
    void releaseNullResources();
};

// The largest device-local heap above 512 MiB; equal is not enough.
constexpr bool preferHDRForMemory(uint64_t largestDeviceLocalBytes) { return largestDeviceLocalBytes > 0x20000000ull; }

} // namespace sorvo
