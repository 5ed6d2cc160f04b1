#pragma once
// What the conformance tests check inside the Vulkan backend (allocations,
// stand-ins for null descriptors, framebuffer attachments, a queue that fails
// to submit), reached through the hardware interface's own objects. Only the
// probes' source sees the backend's private headers, so the conformance tests
// themselves use nothing but the public interface.

#include <cstdint>

#include "sorvo/render_interface.h"

namespace sorvo {
struct VulkanQueue;
}

namespace sorvo::test {

// Allocations the device's memory allocator holds now.
uint32_t liveAllocations(const RenderDevice* device);
// Whether the device writes null descriptors for cleared entries (else it
// points them at zeroed stand-ins).
bool nullDescriptorsSupported(const RenderDevice* device);
// Makes the device use zeroed stand-ins, as on a driver without null
// descriptors; false when the stand-ins cannot be made.
bool useNullDescriptorStandIns(RenderDevice* device);

// How many maps of the buffer's memory are open.
uint32_t mapCount(const RenderBuffer* buffer);
// The allocator flags (`vkalloc::AllocationFlag`) the buffer's memory was
// requested with.
uint32_t allocationFlags(const RenderBuffer* buffer);
// Whether the buffer's memory came from the pool.
bool allocatedFromPool(const RenderBuffer* buffer, const RenderPool* pool);

// Whether the texture is one of the framebuffer's attachments.
bool framebufferContains(const RenderFramebuffer* framebuffer, const RenderTexture* texture);
bool hasDepthStencilView(const RenderFramebuffer* framebuffer);

// Cuts a command queue off its device queue while it lives, so that every
// submission fails; the queue is whole again afterwards.
class DetachedQueue {
public:
    explicit DetachedQueue(RenderCommandQueue* queue);
    ~DetachedQueue();
    DetachedQueue(const DetachedQueue&) = delete;
    DetachedQueue& operator=(const DetachedQueue&) = delete;

private:
    RenderCommandQueue* queue;
    VulkanQueue* realQueue;
};

} // namespace sorvo::test
