/*
 * Creates Vulkan buffers and their texel views from the interface's descriptions. planVulkanBuffer
 * turns the buffer flags and heap type into usage bits and allocation settings. The constructor
 * adds the pool and, for shader binding tables, the device's alignment before the device's
 * allocator creates the buffer together with its memory. map and unmap work on the whole
 * allocation through that allocator, and a failed creation leaves null handles that later calls
 * check.
 */
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

VulkanBufferPlan planVulkanBuffer(const RenderBufferDesc& desc, bool bufferDeviceAddress) {
    VulkanBufferPlan plan;
    const uint32_t flags = desc.flags;
    if (flags & RenderBufferFlag::VERTEX) plan.usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (flags & RenderBufferFlag::INDEX) plan.usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    // A FORMATTED buffer always gets uniform texel usage, and storage texel usage only when
    // STORAGE is also set.
    if (flags & RenderBufferFlag::STORAGE) {
        plan.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        if (flags & RenderBufferFlag::FORMATTED) plan.usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (flags & RenderBufferFlag::CONSTANT) plan.usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (flags & RenderBufferFlag::FORMATTED) plan.usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE)
        plan.usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT)
        plan.usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    // Scratch memory for acceleration structure builds is used as a storage buffer.
    if (flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) plan.usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (flags & RenderBufferFlag::SHADER_BINDING_TABLE) plan.usage |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;

    const uint32_t addressFlags = RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
                                  RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                  RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                  RenderBufferFlag::SHADER_BINDING_TABLE;
    // Device-address usage is added only when the device supports it and one of addressFlags is
    // set. Example: VERTEX | CONSTANT with the feature on gives vertex, uniform and device-address
    // usage.
    if (bufferDeviceAddress && (flags & addressFlags)) {
        plan.usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    }

    plan.allocation.usage = vkalloc::MemoryUsage::AUTO;
    switch (desc.heapType) {
    case RenderHeapType::DEFAULT:
        // Device-local buffers can be both copy source and copy destination; local memory is
        // preferred, not required.
        plan.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        plan.allocation.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        break;
    case RenderHeapType::UPLOAD:
        plan.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        plan.allocation.flags = vkalloc::AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
        break;
    case RenderHeapType::READBACK:
        plan.usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        plan.allocation.flags = vkalloc::AllocationFlag::HOST_ACCESS_RANDOM;
        break;
    case RenderHeapType::GPU_UPLOAD:
        plan.usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
        plan.allocation.flags = vkalloc::AllocationFlag::HOST_ACCESS_SEQUENTIAL_WRITE;
        // GPU_UPLOAD requires memory that is both device-local and host-visible, not just prefers
        // it.
        plan.allocation.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
        break;
    case RenderHeapType::UNKNOWN: break;
    // Unknown heap types are reported and then handled like UNKNOWN: no transfer usage and only
    // the automatic memory choice.
    default: printUnknownValue("RenderHeapType", static_cast<uint32_t>(desc.heapType), "UNKNOWN"); break;
    }
    // committed asks the allocator for memory dedicated to this buffer alone.
    if (desc.committed) {
        plan.allocation.flags |= vkalloc::AllocationFlag::DEDICATED_MEMORY;
    }
    return plan;
}

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    VulkanBufferPlan plan = planVulkanBuffer(desc, device->capabilities.bufferDeviceAddress);
    plan.allocation.pool = pool != nullptr ? pool->vk : nullptr;

    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = desc.size;
    bufferInfo.usage = plan.usage;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    VkDeviceSize minAlignment = 0;
    // Shader binding table buffers use the device's shader group base alignment; a reported 0
    // leaves the allocator's default.
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) &&
        device->rtPipelineProperties.shaderGroupBaseAlignment != 0) {
        minAlignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    }
    const VkResult res =
        device->allocator->createBuffer(bufferInfo, plan.allocation, minAlignment, &vk, &allocation, &allocationInfo);
    // A failure leaves vk and allocation null, which the destructor, map and unmap check.
    if (res != VK_SUCCESS) {
        printVkFailure("vmaCreateBuffer", res);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

// The subresource and range are ignored: the whole allocation is mapped and its start returned.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    if (allocation == nullptr) {
        return nullptr;
    }
    void* data = nullptr;
    const VkResult res = device->allocator->map(allocation, &data);
    if (res != VK_SUCCESS) {
        printVkFailure("vmaMapMemory", res);
        return nullptr;
    }
    return data;
}

void VulkanBuffer::unmap(uint32_t, const RenderRange*) {
    if (allocation != nullptr) {
        device->allocator->unmap(allocation);
    }
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

// Names are not applied to Vulkan buffers.
void VulkanBuffer::setName(const std::string&) {}

// Vulkan defines the address only for buffers created with the device-address usage that
// planVulkanBuffer adds.
uint64_t VulkanBuffer::getDeviceAddress() const {
    VkBufferDeviceAddressInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
    info.buffer = vk;
    return vkGetBufferDeviceAddress(device->vk, &info);
}

// The view covers the whole buffer from offset 0, in the given format.
VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format) : buffer(buffer) {
    VkBufferViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    viewInfo.buffer = buffer->vk;
    viewInfo.format = toVk(format);
    viewInfo.offset = 0;
    viewInfo.range = buffer->desc.size;
    const VkResult res = vkCreateBufferView(buffer->device->vk, &viewInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateBufferView", res);
        vk = VK_NULL_HANDLE;
    }
}

// Destruction goes through the buffer's device, so the buffer must outlive its views.
VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(buffer->device->vk, vk, nullptr);
    }
}

} // namespace sorvo
