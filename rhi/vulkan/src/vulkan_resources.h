#pragma once

#include "vkalloc/vkalloc.h"
#include "vulkan_common.h"

namespace sorvo {

struct VulkanDevice;
struct VulkanPool;

// How a buffer's description turns into Vulkan usage and allocation requests.
struct VulkanBufferPlan {
    VkBufferUsageFlags usage = 0;
    vkalloc::AllocationCreateInfo allocation;
};
VulkanBufferPlan planVulkanBuffer(const RenderBufferDesc& desc, bool bufferDeviceAddress);

struct VulkanBuffer : RenderBuffer {
    VkBuffer vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    vkalloc::Allocation* allocation = nullptr;
    vkalloc::AllocationInfo allocationInfo = {};
    RenderBufferDesc desc;
    // Stages of the last barrier; written by the recording command list.
    uint32_t barrierStages = 0;

    VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc);
    ~VulkanBuffer() override;
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    uint64_t getDeviceAddress() const override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

struct VulkanBufferFormattedView : RenderBufferFormattedView {
    VkBufferView vk = VK_NULL_HANDLE;
    VulkanBuffer* buffer = nullptr;

    VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format);
    ~VulkanBufferFormattedView() override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

struct VulkanTexture : RenderTexture {
    VkImage vk = VK_NULL_HANDLE;
    VkImageView imageView = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkImageSubresourceRange imageSubresourceRange = {};
    VulkanDevice* device = nullptr;
    VulkanPool* pool = nullptr;
    vkalloc::Allocation* allocation = nullptr;
    vkalloc::AllocationInfo allocationInfo = {};
    // Current layout and stages of the last barrier; written by the recording
    // command list.
    RenderTextureLayout textureLayout = RenderTextureLayout::UNKNOWN;
    uint32_t barrierStages = 0;
    bool ownership = false;
    RenderTextureDesc desc;

    VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc);
    // Wraps an image owned elsewhere (a swap chain's); frees nothing but views.
    VulkanTexture(VulkanDevice* device, VkImage image);
    ~VulkanTexture() override;
    VulkanTexture(const VulkanTexture&) = delete;
    VulkanTexture& operator=(const VulkanTexture&) = delete;

    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }

    void fillSubresourceRange();
    void createImageView(VkFormat format);
    void releaseImageView();
    // Depth (plus stencil for D32_FLOAT_S8_UINT) for DEPTH_TARGET, else colour.
    VkImageAspectFlags aspectFlags() const;
};

// The image and allocation requests a texture description turns into.
VkImageCreateInfo planVulkanImage(const RenderTextureDesc& desc);
// View type of a texture's own view (arrays above one layer).
VkImageViewType vulkanTextureViewType(RenderTextureDimension dimension, uint32_t arraySize);
// View type of an explicit view over layerCount layers.
VkImageViewType vulkanViewType(RenderTextureViewDimension dimension, uint32_t layerCount);

struct VulkanTextureView : RenderTextureView {
    VkImageView vk = VK_NULL_HANDLE;
    const VulkanTexture* texture = nullptr;
    RenderTextureViewDesc desc;
    // Levels and layers the view covers after clamping.
    uint32_t levelCount = 0;
    uint32_t layerCount = 0;

    // aspect 0 takes the texture's sampling aspect (depth alone for depth
    // targets); attachments of depth-stencil formats ask for both.
    VulkanTextureView(const VulkanTexture* texture, const RenderTextureViewDesc& desc, VkImageAspectFlags aspect = 0);
    ~VulkanTextureView() override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

VkSamplerCreateInfo planVulkanSampler(const RenderSamplerDesc& desc);

struct VulkanSampler : RenderSampler {
    VkSampler vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;

    VulkanSampler(VulkanDevice* device, const RenderSamplerDesc& desc);
    ~VulkanSampler() override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

struct VulkanAccelerationStructure : RenderAccelerationStructure {
    VkAccelerationStructureKHR vk = VK_NULL_HANDLE;
    VulkanDevice* device = nullptr;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    VulkanAccelerationStructure(VulkanDevice* device, const RenderAccelerationStructureDesc& desc);
    ~VulkanAccelerationStructure() override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

// Allocation request of a pool's heap type.
vkalloc::AllocationCreateInfo planVulkanPool(RenderHeapType heapType);

struct VulkanPool : RenderPool {
    vkalloc::Pool* vk = nullptr;
    VulkanDevice* device = nullptr;

    VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc);
    ~VulkanPool() override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    bool isValid() const override { return vk != nullptr; }
};

} // namespace sorvo
