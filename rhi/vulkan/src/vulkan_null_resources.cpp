/*
 * Creates, zero-fills and frees the device's fallback resources: a 16-byte vertex buffer, a
 * 256-byte buffer with an R32_UINT texel view, a 1x1 RGBA8 image with a view, and a sampler built
 * from default sampler settings. createNullResources records all the zeroing into one command
 * buffer through runOnce. runOnce submits on the first queue of the first listed family and blocks
 * until that queue is idle. releaseNullResources frees only handles that are not null, so it can
 * follow a partial or failed setup.
 */
#include "vulkan_device.h"
#include "vulkan_resources.h"

namespace sorvo {

namespace {

// Records `record` into a one-time command buffer on the direct queue and
// waits for it; used once while the device is set up.
template <typename Record>
VkResult runOnce(VulkanDevice* device, Record record) {
    // The family is the first entry of queueFamilyIndices, the same index the pool is made for. A
    // family with no queues fails before anything is created.
    VulkanQueueFamily& family = device->queueFamilies[device->queueFamilyIndices[0]];
    if (family.queues.empty()) {
        return VK_ERROR_INITIALIZATION_FAILED;
    }
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = device->queueFamilyIndices[0];
    // A fresh pool is made per call. Destroying it at the end also frees the command buffer, so no
    // separate free is needed.
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkResult res = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateCommandPool", res);
        return res;
    }
    VkCommandBufferAllocateInfo commandInfo = {};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = commandPool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    res = vkAllocateCommandBuffers(device->vk, &commandInfo, &commandBuffer);
    if (res == VK_SUCCESS) {
        VkCommandBufferBeginInfo beginInfo = {};
        beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(commandBuffer, &beginInfo);
        record(commandBuffer);
        vkEndCommandBuffer(commandBuffer);
        VkSubmitInfo submitInfo = {};
        submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submitInfo.commandBufferCount = 1;
        submitInfo.pCommandBuffers = &commandBuffer;
        VulkanQueue& queue = family.queues[0];
        // The lock stays empty when the queue has no mutex. Otherwise it is held across both
        // submit and wait, so no other thread submits to this queue in between.
        std::unique_lock<std::mutex> lock;
        if (queue.mutex) {
            lock = std::unique_lock<std::mutex>(*queue.mutex);
        }
        // No fence is used: vkQueueWaitIdle blocks until this and any other work on the queue is
        // done, which is what lets the pool be destroyed right after.
        res = vkQueueSubmit(queue.vk, 1, &submitInfo, VK_NULL_HANDLE);
        if (res == VK_SUCCESS) {
            res = vkQueueWaitIdle(queue.vk);
        }
        if (res != VK_SUCCESS) {
            printVkFailure("vkQueueSubmit", res);
        }
    } else {
        printVkFailure("vkAllocateCommandBuffers", res);
    }
    // Reached on every path once the pool exists, so a failed allocation or submit still frees the
    // pool.
    vkDestroyCommandPool(device->vk, commandPool, nullptr);
    return res;
}

} // namespace

bool VulkanDevice::createNullSampler() {
    // The sampler settings come from a default-constructed RenderSamplerDesc.
    const VkSamplerCreateInfo samplerInfo = planVulkanSampler(RenderSamplerDesc());
    const VkResult res = vkCreateSampler(vk, &samplerInfo, nullptr, &nullResources.sampler);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateSampler", res);
        // Cleared so releaseNullResources does not destroy a handle that was never created.
        nullResources.sampler = VK_NULL_HANDLE;
        return false;
    }
    return true;
}

// A small buffer for missing vertex buffers and one stand-in per descriptor
// kind. The stand-in image stays in the GENERAL layout, valid for sampled and
// storage use alike.
bool VulkanDevice::createNullResources() {
    // Both sizes are multiples of 4, so the whole-size vkCmdFillBuffer below covers every byte of
    // each buffer.
    nullBuffer = createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::VERTEX));
    nullResources.buffer = createBuffer(RenderBufferDesc::DefaultBuffer(
        256, RenderBufferFlag::CONSTANT | RenderBufferFlag::STORAGE | RenderBufferFlag::FORMATTED));
    auto* vertexBuffer = static_cast<VulkanBuffer*>(nullBuffer.get());
    auto* buffer = static_cast<VulkanBuffer*>(nullResources.buffer.get());
    // Validity is checked only after both creations. On failure both objects stay owned by their
    // unique pointers.
    if (!vertexBuffer->isValid() || !buffer->isValid()) {
        return false;
    }

    VkBufferViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    viewInfo.buffer = buffer->vk;
    viewInfo.format = VK_FORMAT_R32_UINT;
    // The view spans all 256 bytes; at 4 bytes per R32_UINT element that is 64 elements.
    viewInfo.range = VK_WHOLE_SIZE;
    VkResult res = vkCreateBufferView(vk, &viewInfo, nullptr, &nullResources.texelBufferView);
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
    // TRANSFER_DST is required because the image is zeroed with vkCmdClearColorImage.
    imageInfo.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    vkalloc::AllocationCreateInfo allocationInfo;
    // Device-local memory is only preferred, not required, so creation still succeeds without it.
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

    // Zero everything once, and leave the image in GENERAL.
    const VkImage image = nullResources.image;
    const VkBuffer buffers[2] = {vertexBuffer->vk, buffer->vk};
    // The lambda captures image and buffers by reference. This is valid because runOnce calls it
    // before returning.
    res = runOnce(this, [&](VkCommandBuffer commandBuffer) {
        for (VkBuffer zeroed : buffers) {
            vkCmdFillBuffer(commandBuffer, zeroed, 0, VK_WHOLE_SIZE, 0);
        }
        // There is no source access mask because UNDEFINED contents are discarded. The barrier
        // moves the image to GENERAL before the transfer stage, where the clear writes it.
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                             nullptr, 0, nullptr, 1, &barrier);
        const VkClearColorValue zero = {};
        vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &barrier.subresourceRange);
        // Makes the fill and clear writes visible to every later memory read or write at any
        // stage, so the first real use sees zeros.
        VkMemoryBarrier done = {};
        done.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        done.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        done.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                             &done, 0, nullptr, 0, nullptr);
    });
    // On failure, objects created earlier remain in place for releaseNullResources to free.
    return res == VK_SUCCESS;
}

void VulkanDevice::releaseNullResources() {
    // Without a device handle nothing can be destroyed.
    if (vk == VK_NULL_HANDLE) {
        return;
    }
    if (nullResources.sampler != VK_NULL_HANDLE) {
        vkDestroySampler(vk, nullResources.sampler, nullptr);
    }
    if (nullResources.imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(vk, nullResources.imageView, nullptr);
    }
    // The image and its memory are freed together through the allocator, after the view that
    // refers to the image.
    if (nullResources.image != VK_NULL_HANDLE) {
        allocator->destroyImage(nullResources.image, nullResources.imageAllocation);
    }
    if (nullResources.texelBufferView != VK_NULL_HANDLE) {
        vkDestroyBufferView(vk, nullResources.texelBufferView, nullptr);
    }
    nullResources.buffer.reset();
    // Overwrites every field with a default-constructed NullResources, so the handles destroyed
    // above are not kept around.
    nullResources = NullResources();
}

} // namespace sorvo
