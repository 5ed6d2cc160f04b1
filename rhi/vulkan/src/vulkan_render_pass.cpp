/*
 * Builds the Vulkan render-pass objects shared by framebuffers and graphics pipelines: a colour
 * attachment template and a one-subpass render pass made from caller-supplied attachment lists.
 */
#include "vulkan_render_pass.h"

#include "vulkan_device.h"

namespace sorvo {

// Load and store both keep prior contents, and the initial and final layouts are both
// COLOR_ATTACHMENT_OPTIMAL. The image must therefore already be in that layout when the pass
// begins, and it is left there; stencil contents are ignored.
VkAttachmentDescription colorAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples) {
    VkAttachmentDescription attachment = {};
    attachment.format = format;
    attachment.samples = samples;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    return attachment;
}

VkRenderPass createSubpassRenderPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                                     const std::vector<VkAttachmentReference>& colorReferences,
                                     const VkAttachmentReference* depthReference) {
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorReferences.size());
    // Empty lists are passed as null pointers with a zero count; depthReference may be null for a
    // pass without depth.
    subpass.pColorAttachments = colorReferences.empty() ? nullptr : colorReferences.data();
    subpass.pDepthStencilAttachment = depthReference;

    VkRenderPassCreateInfo passInfo = {};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = static_cast<uint32_t>(attachments.size());
    passInfo.pAttachments = attachments.empty() ? nullptr : attachments.data();
    passInfo.subpassCount = 1;
    // A stack-local subpass is enough because Vulkan reads it only during vkCreateRenderPass.
    passInfo.pSubpasses = &subpass;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    const VkResult res = vkCreateRenderPass(device->vk, &passInfo, nullptr, &renderPass);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateRenderPass", res);
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

} // namespace sorvo
