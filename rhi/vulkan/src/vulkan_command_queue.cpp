/*
 * Maps command queue types to Vulkan queue families and shares each family's hardware queues among
 * the command queues created for it. Each command queue joins the least-used queue of its family
 * at construction and leaves it at destruction. Submissions to one hardware queue are serialised
 * by a mutex owned by that queue, since several command queues may submit there. Fences carry a
 * submit-failed flag, so a wait for a submission that never reached the GPU still returns.
 * Semaphore and fence objects wrap one Vulkan handle each and destroy it only if creation
 * succeeded.
 */
#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_swap_chain.h"

namespace sorvo {

// Family slots are fixed: 2 for copy, 1 for compute, and 0 for graphics and any other type.
uint32_t vulkanFamilyForType(const VulkanDevice* device, RenderCommandListType type) {
    switch (type) {
    case RenderCommandListType::COPY: return device->queueFamilyIndices[2];
    case RenderCommandListType::COMPUTE: return device->queueFamilyIndices[1];
    default: return device->queueFamilyIndices[0];
    }
}

// Attaches the command queue to the family queue with the fewest virtual queues, taking the lowest
// index on ties. An empty family assigns no queue.
void VulkanQueueFamily::add(VulkanCommandQueue* commandQueue) {
    if (queues.empty()) {
        return;
    }
    uint32_t chosen = 0;
    for (uint32_t i = 1; i < queues.size(); i++) {
        if (queues[i].virtualQueues.size() < queues[chosen].virtualQueues.size()) {
            chosen = i;
        }
    }
    VulkanQueue& queue = queues[chosen];
    if (!queue.mutex) {
        // The mutex is created when a queue first gets a virtual queue and is then shared by every
        // command queue placed there.
        queue.mutex = std::make_unique<std::mutex>();
    }
    commandQueue->queue = &queue;
    commandQueue->queueIndex = chosen;
    queue.virtualQueues.insert(commandQueue);
}

void VulkanQueueFamily::remove(VulkanCommandQueue* commandQueue) {
    // Checked against the family's size, so an index not found in queues removes nothing.
    if (commandQueue->queueIndex < queues.size()) {
        queues[commandQueue->queueIndex].virtualQueues.erase(commandQueue);
    }
}

VulkanCommandQueue::VulkanCommandQueue(VulkanDevice* device, RenderCommandListType type) : device(device), type(type) {
    familyIndex = vulkanFamilyForType(device, type);
    device->queueFamilies[familyIndex].add(this);
}

VulkanCommandQueue::~VulkanCommandQueue() {
    // A queue that was never attached was never added to a family, so it is not removed.
    if (queue != nullptr) {
        device->queueFamilies[familyIndex].remove(this);
    }
}

bool VulkanCommandQueue::isValid() const { return queue != nullptr && queue->vk != VK_NULL_HANDLE; }

std::unique_ptr<RenderCommandList> VulkanCommandQueue::createCommandList() {
    return std::make_unique<VulkanCommandList>(this);
}

std::unique_ptr<RenderSwapChain> VulkanCommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<VulkanSwapChain>(this, desc);
}

void VulkanCommandQueue::executeCommandLists(const RenderCommandList** commandLists, uint32_t commandListCount,
                                             RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount,
                                             RenderCommandSemaphore** signalSemaphores, uint32_t signalSemaphoreCount,
                                             RenderCommandFence* signalFence) {
    thread_local std::vector<VkSemaphore> waits;
    thread_local std::vector<VkPipelineStageFlags> waitStages;
    thread_local std::vector<VkSemaphore> signals;
    thread_local std::vector<VkCommandBuffer> buffers;
    waits.clear();
    waitStages.clear();
    signals.clear();
    buffers.clear();
    // One stage entry is pushed per wait semaphore, so the two arrays always have the same length.
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        waits.push_back(static_cast<VulkanCommandSemaphore*>(waitSemaphores[i])->vk);
        // A wait holds back all of the submission's work, as on the other
        // backends: a compute pass that decodes what another queue copied
        // must not start before the copy is done, not only colour output.
        waitStages.push_back(VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    }
    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        signals.push_back(static_cast<VulkanCommandSemaphore*>(signalSemaphores[i])->vk);
    }
    for (uint32_t i = 0; i < commandListCount; i++) {
        buffers.push_back(static_cast<const VulkanCommandList*>(commandLists[i])->vk);
    }

    VkSubmitInfo submitInfo = {};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.waitSemaphoreCount = static_cast<uint32_t>(waits.size());
    // Empty arrays are passed as null pointers with a count of 0.
    submitInfo.pWaitSemaphores = waits.empty() ? nullptr : waits.data();
    submitInfo.pWaitDstStageMask = waitStages.empty() ? nullptr : waitStages.data();
    submitInfo.commandBufferCount = static_cast<uint32_t>(buffers.size());
    submitInfo.pCommandBuffers = buffers.data();
    submitInfo.signalSemaphoreCount = static_cast<uint32_t>(signals.size());
    submitInfo.pSignalSemaphores = signals.empty() ? nullptr : signals.data();

    auto* fence = static_cast<VulkanCommandFence*>(signalFence);
    VkResult res = VK_ERROR_INITIALIZATION_FAILED;
    if (queue != nullptr) {
        // The queue's mutex is held across vkQueueSubmit, because several command queues may
        // submit to the same queue.
        std::lock_guard lock(*queue->mutex);
        res = vkQueueSubmit(queue->vk, 1, &submitInfo, fence != nullptr ? fence->vk : VK_NULL_HANDLE);
    }
    if (res != VK_SUCCESS) {
        printVkFailure("vkQueueSubmit", res);
        // Nobody will signal the fence; the wait for this submission must
        // still return.
        if (fence != nullptr) {
            fence->submitFailed.store(true, std::memory_order_release);
        }
    }
}

// A failed submission is seen through the flag and consumed here, so the next wait blocks on the
// fence again.
void VulkanCommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    auto* vulkanFence = static_cast<VulkanCommandFence*>(fence);
    if (vulkanFence->submitFailed.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    const VkResult res = vkWaitForFences(device->vk, 1, &vulkanFence->vk, VK_TRUE, UINT64_MAX);
    if (res != VK_SUCCESS) {
        printVkFailure("vkWaitForFences", res);
        return;
    }
    // After a successful wait the fence is reset so the next submission can signal it again; a
    // failed wait leaves it as is.
    vkResetFences(device->vk, 1, &vulkanFence->vk);
}

VulkanCommandFence::VulkanCommandFence(VulkanDevice* device) : device(device) {
    VkFenceCreateInfo fenceInfo = {};
    // With no flags the fence starts unsignalled, so the first wait blocks until a submission
    // signals it.
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    const VkResult res = vkCreateFence(device->vk, &fenceInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateFence", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandFence::~VulkanCommandFence() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFence(device->vk, vk, nullptr);
    }
}

VulkanCommandSemaphore::VulkanCommandSemaphore(VulkanDevice* device) : device(device) {
    VkSemaphoreCreateInfo semaphoreInfo = {};
    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    const VkResult res = vkCreateSemaphore(device->vk, &semaphoreInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateSemaphore", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanCommandSemaphore::~VulkanCommandSemaphore() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroySemaphore(device->vk, vk, nullptr);
    }
}

} // namespace sorvo
