/*
 * Wraps an allocator memory pool whose memory type follows from a heap type. Buffers and textures
 * created through the pool receive it in their constructors. planVulkanPool turns the heap type
 * into allocation preferences. The constructor then finds a matching memory type and makes the
 * pool, and the destructor frees the pool only if creation worked.
 */
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

vkalloc::AllocationCreateInfo planVulkanPool(RenderHeapType heapType) {
    vkalloc::AllocationCreateInfo info;
    switch (heapType) {
    case RenderHeapType::DEFAULT: info.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT; break;
    case RenderHeapType::UPLOAD: info.flags = vkalloc::AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE; break;
    case RenderHeapType::READBACK: info.flags = vkalloc::AllocationFlag::HOST_ACCESS_RANDOM; break;
    // Other heap types keep the default-constructed info, with no memory preference or host-access
    // flags.
    default: break;
    }
    return info;
}

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    const vkalloc::AllocationCreateInfo info = planVulkanPool(desc.heapType);
    uint32_t memoryTypeIndex = 0;
    // UINT32_MAX as the type-bits mask lets every memory type be considered, so only the
    // preferences in info decide.
    VkResult res = device->allocator->findMemoryTypeIndex(UINT32_MAX, info, &memoryTypeIndex);
    if (res != VK_SUCCESS) {
        printVkFailure("vmaFindMemoryTypeIndex", res);
        return;
    }
    vkalloc::PoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = memoryTypeIndex;
    poolInfo.flags = desc.useLinearAlgorithm ? vkalloc::PoolFlag::LINEAR_ALGORITHM : vkalloc::PoolFlag::NONE;
    poolInfo.minBlockCount = desc.minBlockCount;
    poolInfo.maxBlockCount = desc.maxBlockCount;
    res = device->allocator->createPool(poolInfo, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vmaCreatePool", res);
        // Cleared so the destructor skips destroyPool.
        vk = nullptr;
    }
}

VulkanPool::~VulkanPool() {
    if (vk != nullptr) {
        device->allocator->destroyPool(vk);
    }
}

std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

} // namespace sorvo
