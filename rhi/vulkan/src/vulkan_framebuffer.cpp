/*
 * Builds Vulkan framebuffers, each with its own single-subpass render pass, and wraps timestamp
 * query pools whose raw ticks are turned into nanoseconds. The framebuffer constructor walks the
 * color attachments and then the optional depth attachment. It collects image views and attachment
 * descriptions in the same order, so render pass attachment i is image view i. It then sizes the
 * framebuffer to the smallest attached mip level. Query pools are created with a fixed count, and
 * queryResults() must run before getResults() holds converted values.
 */
#include "vulkan_framebuffer.h"

#include <algorithm>

#include "vulkan_device.h"
#include "vulkan_render_pass.h"
#include "vulkan_resources.h"

namespace sorvo {

namespace {

// Extent of a texture's level: the size the attachment actually has.
uint32_t levelExtent(uint32_t extent, uint32_t level) { return std::max(extent >> std::min(level, 31u), 1u); }

} // namespace

// Each attachment comes either as a view, which picks the format and mip level, or as a bare
// texture, which uses its default view at level 0. If the render pass or framebuffer cannot be
// created, vk is left null and isValid() reports false.
VulkanFramebuffer::VulkanFramebuffer(VulkanDevice* device, const RenderFramebufferDesc& desc)
    : device(device), depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    std::vector<VkImageView> imageViews;
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    // The framebuffer spans the smallest attachment: a view on a lower mip is
    // smaller than its texture, and rendering past it is invalid.
    uint32_t minWidth = UINT32_MAX;
    uint32_t minHeight = UINT32_MAX;
    // Example: a 1024x512 texture viewed at mip 2 gives 256x128. With a 300x300 texture at level 0
    // alongside it, the framebuffer becomes 256x128.
    auto fit = [&](const VulkanTexture* texture, uint32_t level) {
        minWidth = std::min(minWidth, levelExtent(texture->desc.width, level));
        minHeight = std::min(minHeight, levelExtent(texture->desc.height, level));
    };

    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        const VulkanTexture* texture = nullptr;
        VkImageView view = VK_NULL_HANDLE;
        RenderFormat format = RenderFormat::UNKNOWN;
        uint32_t level = 0;
        // When the views array is absent, or its slot is null, colorAttachments[i] is used
        // instead. It must then be non-null, since it is dereferenced without a check.
        const RenderTextureView* renderView =
            desc.colorAttachmentViews != nullptr ? desc.colorAttachmentViews[i] : nullptr;
        if (renderView != nullptr) {
            const auto* textureView = static_cast<const VulkanTextureView*>(renderView);
            texture = textureView->texture;
            view = textureView->vk;
            format = textureView->desc.format;
            level = textureView->desc.mipSlice;
        } else {
            texture = static_cast<const VulkanTexture*>(desc.colorAttachments[i]);
            view = texture->imageView;
            format = texture->desc.format;
        }
        // These pointers are kept in attachment order for contains() and are not owned. Even when
        // a view was given, the stored pointer is the view's underlying texture.
        colorAttachments.push_back(texture);
        imageViews.push_back(view);
        fit(texture, level);

        attachments.push_back(
            colorAttachmentDescription(toVk(format), toVkSampleCount(texture->desc.multisampling.sampleCount)));
        // Reference index i matches position i in both attachments and imageViews, because each
        // color pushes exactly one entry into each.
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }

    VkAttachmentReference depthReference = {};
    // Either a depth texture or a depth view turns on the depth attachment. When both are set, the
    // view is used.
    const bool hasDepth = desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr;
    if (hasDepth) {
        VkImageView view = VK_NULL_HANDLE;
        RenderTextureViewDesc viewDesc;
        if (desc.depthAttachmentView != nullptr) {
            const auto* textureView = static_cast<const VulkanTextureView*>(desc.depthAttachmentView);
            depthAttachment = textureView->texture;
            view = textureView->vk;
            viewDesc = textureView->desc;
        } else {
            depthAttachment = static_cast<const VulkanTexture*>(desc.depthAttachment);
            view = depthAttachment->imageView;
            viewDesc.format = depthAttachment->desc.format;
            // The texture dimension's numbers 1 to 3 carry over unchanged as view dimensions; any
            // other number becomes UNKNOWN.
            const auto dimension = static_cast<uint32_t>(depthAttachment->desc.dimension);
            viewDesc.dimension = (dimension >= 1 && dimension <= 3) ? static_cast<RenderTextureViewDimension>(dimension)
                                                                    : RenderTextureViewDimension::UNKNOWN;
            // Only the combined depth-stencil format gets a view of its own. That view is owned by
            // depthStencilView and released in the destructor; other formats use the texture's
            // default view.
            if (viewDesc.format == RenderFormat::D32_FLOAT_S8_UINT) {
                // The attachment carries both aspects, so its view must too.
                depthStencilView = std::make_unique<VulkanTextureView>(
                    depthAttachment, viewDesc, VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT);
                view = depthStencilView->vk;
            }
        }
        imageViews.push_back(view);
        fit(depthAttachment, viewDesc.mipSlice);

        // The initial and final layouts equal the subpass layout, so the render pass performs no
        // layout transition. The image must already be in this layout when the pass begins.
        const VkImageLayout layout = depthAttachmentReadOnly ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                                             : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // With read-only depth and device support for the NONE ops, the pass neither loads nor
        // stores depth or stencil. Otherwise it loads and stores both, keeping the existing
        // contents.
        const bool untouched = depthAttachmentReadOnly && device->loadStoreOpNoneSupported;
        VkAttachmentDescription attachment = {};
        attachment.format = toVk(viewDesc.format);
        attachment.samples = toVkSampleCount(depthAttachment->desc.multisampling.sampleCount);
        attachment.loadOp = untouched ? VK_ATTACHMENT_LOAD_OP_NONE_EXT : VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = untouched ? VK_ATTACHMENT_STORE_OP_NONE : VK_ATTACHMENT_STORE_OP_STORE;
        // Stencil uses the same load and store ops as depth, so both aspects are handled alike.
        attachment.stencilLoadOp = attachment.loadOp;
        attachment.stencilStoreOp = attachment.storeOp;
        attachment.initialLayout = layout;
        attachment.finalLayout = layout;
        attachments.push_back(attachment);
        // Depth was pushed after every color, so its index is the color count; for example, two
        // color targets put depth at index 2.
        depthReference = {desc.colorAttachmentsCount, layout};
    }
    // With no attachments the UINT32_MAX sentinels remain, and the size becomes 0x0.
    width = minWidth == UINT32_MAX ? 0 : minWidth;
    height = minHeight == UINT32_MAX ? 0 : minHeight;

    // The render pass is owned by this framebuffer. If it cannot be created, the constructor stops
    // here with vk still null.
    renderPass = createSubpassRenderPass(device, attachments, colorReferences, hasDepth ? &depthReference : nullptr);
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkFramebufferCreateInfo framebufferInfo = {};
    framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    framebufferInfo.renderPass = renderPass;
    framebufferInfo.attachmentCount = static_cast<uint32_t>(imageViews.size());
    framebufferInfo.pAttachments = imageViews.empty() ? nullptr : imageViews.data();
    framebufferInfo.width = width;
    framebufferInfo.height = height;
    framebufferInfo.layers = 1;
    const VkResult res = vkCreateFramebuffer(device->vk, &framebufferInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateFramebuffer", res);
        vk = VK_NULL_HANDLE;
    }
}

// The framebuffer is destroyed before the render pass it was created against, and the owned
// depth-stencil view is released last.
VulkanFramebuffer::~VulkanFramebuffer() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
    depthStencilView.reset();
}

// Matching is by pointer only. A null argument is never reported as contained, even though
// depthAttachment itself is null when there is no depth.
bool VulkanFramebuffer::contains(const VulkanTexture* attachment) const {
    if (attachment == nullptr) {
        return false;
    }
    return attachment == depthAttachment ||
           std::find(colorAttachments.begin(), colorAttachments.end(), attachment) != colorAttachments.end();
}

// The timestamp period (nanoseconds per tick) is scaled by 65536 and truncated, and the 128-bit
// product cannot overflow for any 64-bit tick count. Example: a period of 0.75 becomes 49152, and
// 1001 ticks give 1001*49152 >> 16 = 750, dropping the fraction 0.75.
uint64_t vulkanTicksToNanoseconds(uint64_t ticks, float timestampPeriod) {
    const auto period = static_cast<uint64_t>(static_cast<double>(timestampPeriod) * 65536.0);
    const unsigned __int128 product = static_cast<unsigned __int128>(ticks) * period;
    return static_cast<uint64_t>(product >> 16);
}

// results is sized only after the pool exists, so a failed pool reports a count of zero.
VulkanQueryPool::VulkanQueryPool(VulkanDevice* device, uint32_t queryCount) : device(device) {
    VkQueryPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    poolInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    poolInfo.queryCount = queryCount;
    const VkResult res = vkCreateQueryPool(device->vk, &poolInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateQueryPool", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    results.resize(queryCount);
}

VulkanQueryPool::~VulkanQueryPool() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyQueryPool(device->vk, vk, nullptr);
    }
}

// Reads every query from index 0 as 64-bit values packed 8 bytes apart, without waiting. Any
// result other than VK_SUCCESS is printed and leaves the values unconverted. On success each value
// is converted in place, so results then hold nanoseconds rather than ticks.
void VulkanQueryPool::queryResults() {
    if (vk == VK_NULL_HANDLE || results.empty()) {
        return;
    }
    const VkResult res = vkGetQueryPoolResults(device->vk, vk, 0, static_cast<uint32_t>(results.size()),
                                               results.size() * sizeof(uint64_t), results.data(), sizeof(uint64_t),
                                               VK_QUERY_RESULT_64_BIT);
    if (res != VK_SUCCESS) {
        printVkFailure("vkGetQueryPoolResults", res);
        return;
    }
    const float period = device->physicalDeviceProperties.limits.timestampPeriod;
    for (uint64_t& value : results) {
        value = vulkanTicksToNanoseconds(value, period);
    }
}

} // namespace sorvo
