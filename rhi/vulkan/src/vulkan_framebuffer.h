/*
 * Declares the Vulkan framebuffer and the timestamp query pool. The framebuffer owns its
 * framebuffer and render pass handles and records the textures it was built from. The query pool's
 * results vector holds one value per query. Each reports validity by whether its Vulkan handle was
 * created.
 */
#pragma once

#include <memory>
#include <vector>

#include "vulkan_common.h"

namespace sorvo {

struct VulkanDevice;
struct VulkanTexture;
struct VulkanTextureView;

struct VulkanFramebuffer : RenderFramebuffer {
    VulkanDevice* device = nullptr;
    VkFramebuffer vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    // Underlying textures of the color attachments, in attachment order; not owned.
    std::vector<const VulkanTexture*> colorAttachments;
    const VulkanTexture* depthAttachment = nullptr;
    // Set only for a combined depth-stencil texture passed without a view.
    std::unique_ptr<VulkanTextureView> depthStencilView;
    bool depthAttachmentReadOnly = false;
    // Smallest extent among the attached mip levels, or 0 when there are no attachments.
    uint32_t width = 0;
    uint32_t height = 0;

    VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc);
    ~VulkanFramebuffer() override;
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    bool isValid() const override { return vk != VK_NULL_HANDLE; }

    bool contains(const VulkanTexture* attachment) const;
};

// Ticks times the period in 16.16 fixed point, as nanoseconds.
uint64_t vulkanTicksToNanoseconds(uint64_t ticks, float timestampPeriod);

struct VulkanQueryPool : RenderQueryPool {
    VulkanDevice* device = nullptr;
    std::vector<uint64_t> results;
    VkQueryPool vk = VK_NULL_HANDLE;

    VulkanQueryPool(VulkanDevice* device, uint32_t queryCount);
    ~VulkanQueryPool() override;
    void queryResults() override;
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

} // namespace sorvo
