/*
 * Probes that reach into the Vulkan backend by downcasting the public render-interface pointers to
 * their Vulkan types and then reading or changing backend fields directly. Every function assumes
 * its argument was made by the Vulkan backend, since each static_cast is unchecked.
 */
#include "vulkan_probes.h"

#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_framebuffer.h"
#include "vulkan_resources.h"

namespace sorvo::test {

uint32_t liveAllocations(const RenderDevice* device) {
    return static_cast<const VulkanDevice*>(device)->allocator->liveAllocations();
}

bool nullDescriptorsSupported(const RenderDevice* device) {
    return static_cast<const VulkanDevice*>(device)->nullDescriptorSupported;
}

bool useNullDescriptorStandIns(RenderDevice* device) {
    auto* vulkanDevice = static_cast<VulkanDevice*>(device);
    vulkanDevice->nullDescriptorSupported = false;
    return vulkanDevice->createNullResources();
}

uint32_t mapCount(const RenderBuffer* buffer) {
    return vkalloc::Allocator::mapCount(static_cast<const VulkanBuffer*>(buffer)->allocation);
}

uint32_t allocationFlags(const RenderBuffer* buffer) {
    return vkalloc::Allocator::allocationFlags(static_cast<const VulkanBuffer*>(buffer)->allocation);
}

// Compares the pool the allocator reports for the buffer's allocation with the pool's own Vulkan
// handle.
bool allocatedFromPool(const RenderBuffer* buffer, const RenderPool* pool) {
    return vkalloc::Allocator::allocationPool(static_cast<const VulkanBuffer*>(buffer)->allocation) ==
           static_cast<const VulkanPool*>(pool)->vk;
}

bool framebufferContains(const RenderFramebuffer* framebuffer, const RenderTexture* texture) {
    return static_cast<const VulkanFramebuffer*>(framebuffer)->contains(static_cast<const VulkanTexture*>(texture));
}

bool hasDepthStencilView(const RenderFramebuffer* framebuffer) {
    return static_cast<const VulkanFramebuffer*>(framebuffer)->depthStencilView != nullptr;
}

// Saves the device queue and nulls it in the command queue until the destructor puts it back;
// copying is deleted, so the saved queue is restored exactly once.
DetachedQueue::DetachedQueue(RenderCommandQueue* queue)
    : queue(queue), realQueue(static_cast<VulkanCommandQueue*>(queue)->queue) {
    static_cast<VulkanCommandQueue*>(queue)->queue = nullptr;
}

DetachedQueue::~DetachedQueue() { static_cast<VulkanCommandQueue*>(queue)->queue = realQueue; }

} // namespace sorvo::test
