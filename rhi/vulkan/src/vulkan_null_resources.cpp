#include "sorvo_vulkan/vulkan_device.h"
#include "sorvo_vulkan/vulkan_resources.h"

namespace sorvo {

// Devices without null descriptors get a small buffer for missing vertex
// buffers and one stand-in per descriptor kind, which cleared descriptors point
// at. The stand-in image stays in the GENERAL layout, valid for sampled and
// storage use alike; it is moved there once, here.
bool VulkanDevice::createNullResources() {
    // Sampler descriptors have no null form on any device.
    VkSamplerCreateInfo samplerInfo = planVulkanSampler(RenderSamplerDesc());
    VkResult res = vkCreateSampler(vk, &samplerInfo, nullptr, &nullResources.sampler);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateSampler", res);
        return false;
    }
    if (nullDescriptorSupported) {
        return true;
    }

    nullBuffer = createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::VERTEX));
    nullResources.buffer = createBuffer(RenderBufferDesc::DefaultBuffer(
        256, RenderBufferFlag::CONSTANT | RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED));
    auto *buffer = static_cast<VulkanBuffer *>(nullResources.buffer.get());
    if (!nullBuffer->isValid() || !buffer->isValid()) {
        return false;
    }

    VkBufferViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    viewInfo.buffer = buffer->vk;
    viewInfo.format = VK_FORMAT_R32_UINT;
    viewInfo.range = VK_WHOLE_SIZE;
    res = vkCreateBufferView(vk, &viewInfo, nullptr, &nullResources.texelBufferView);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateBufferView", res);
        return false;
    }

    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {1, 1, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    vkalloc::AllocationCreateInfo allocationInfo;
    allocationInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    res = allocator->createImage(imageInfo, allocationInfo, &nullResources.image, &nullResources.imageAllocation,
                                 nullptr);
    if (res != VK_SUCCESS) {
        printVkFailure("vmaCreateImage", res);
        return false;
    }

    VkImageViewCreateInfo imageViewInfo = {};
    imageViewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    imageViewInfo.image = nullResources.image;
    imageViewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    imageViewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageViewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    res = vkCreateImageView(vk, &imageViewInfo, nullptr, &nullResources.imageView);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateImageView", res);
        return false;
    }

    // Move the image to GENERAL once on the direct queue.
    VulkanQueueFamily &family = queueFamilies[queueFamilyIndices[0]];
    if (family.queues.empty()) {
        return false;
    }
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = queueFamilyIndices[0];
    VkCommandPool commandPool = VK_NULL_HANDLE;
    res = vkCreateCommandPool(vk, &poolInfo, nullptr, &commandPool);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateCommandPool", res);
        return false;
    }
    VkCommandBufferAllocateInfo commandInfo = {};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = commandPool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    res = vkAllocateCommandBuffers(vk, &commandInfo, &commandBuffer);
    if (res == VK_SUCCESS) {
        VkCommandBufferBeginInfo beginInfo = {};
        beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &beginInfo);
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = nullResources.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
        vkEndCommandBuffer(commandBuffer);
        VkSubmitInfo submitInfo = {};
        submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submitInfo.commandBufferCount = 1;
        submitInfo.pCommandBuffers = &commandBuffer;
        res = vkQueueSubmit(family.queues[0].vk, 1, &submitInfo, VK_NULL_HANDLE);
        if (res == VK_SUCCESS) {
            res = vkQueueWaitIdle(family.queues[0].vk);
        }
        if (res != VK_SUCCESS) {
            printVkFailure("vkQueueSubmit", res);
        }
    } else {
        printVkFailure("vkAllocateCommandBuffers", res);
    }
    vkDestroyCommandPool(vk, commandPool, nullptr);
    return res == VK_SUCCESS;
}

void VulkanDevice::releaseNullResources() {
    if (vk == VK_NULL_HANDLE) {
        return;
    }
    if (nullResources.sampler != VK_NULL_HANDLE) {
        vkDestroySampler(vk, nullResources.sampler, nullptr);
    }
    if (nullResources.imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(vk, nullResources.imageView, nullptr);
    }
    if (nullResources.image != VK_NULL_HANDLE) {
        allocator->destroyImage(nullResources.image, nullResources.imageAllocation);
    }
    if (nullResources.texelBufferView != VK_NULL_HANDLE) {
        vkDestroyBufferView(vk, nullResources.texelBufferView, nullptr);
    }
    nullResources.buffer.reset();
    nullResources = NullResources();
}

} // namespace sorvo
