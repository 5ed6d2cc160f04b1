/*
 * Gives outside Vulkan code the raw handles behind the renderer's abstract device, swap chain and
 * command list, and builds simple color-only render passes for it. Each entry point first checks
 * with dynamic_cast that the object belongs to the Vulkan backend. When it does not, the entry
 * point returns false or VK_NULL_HANDLE and touches nothing. Render passes made here belong to the
 * caller and are freed through vulkanDestroyRenderPass.
 */
#include "sorvo_vulkan/vulkan_native.h"

#include <vector>

#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_framebuffer.h"
#include "vulkan_render_pass.h"
#include "vulkan_swap_chain.h"

namespace sorvo {

bool vulkanNativeDevice(RenderDevice* device, VulkanNativeDevice& out) {
    auto* vulkanDevice = dynamic_cast<VulkanDevice*>(device);
    if (vulkanDevice == nullptr) {
        return false;
    }
    out.instance = vulkanDevice->renderInterface->instance;
    out.physicalDevice = vulkanDevice->physicalDevice;
    out.device = vulkanDevice->vk;
    // The loader entry point is handed out so the caller can resolve further functions against the
    // same instance.
    out.getInstanceProcAddr = vkGetInstanceProcAddr;
    return true;
}

bool vulkanNativeSwapChain(const RenderSwapChain* swapChain, VulkanNativeSwapChain& out) {
    const auto* vulkanSwapChain = dynamic_cast<const VulkanSwapChain*>(swapChain);
    if (vulkanSwapChain == nullptr) {
        return false;
    }
    // Queue family, queue and color format all come from the command queue and surface format the
    // swap chain was made with.
    const VulkanCommandQueue* queue = vulkanSwapChain->commandQueue;
    out.queueFamilyIndex = queue->familyIndex;
    out.queue = queue->queue->vk;
    out.colorFormat = vulkanSwapChain->pickedSurfaceFormat.format;
    return true;
}

VkCommandBuffer vulkanRenderPassCommands(RenderCommandList* commandList) {
    auto* list = dynamic_cast<VulkanCommandList*>(commandList);
    // Without a target framebuffer there is no render pass to record into, so null is returned
    // before the list is touched.
    if (list == nullptr || list->targetFramebuffer == nullptr) {
        return VK_NULL_HANDLE;
    }
    // Called before the buffer is handed out, in contrast to vulkanOutsideRenderPassCommands,
    // which ends the active render pass first.
    list->checkActiveRenderPass();
    return list->vk;
}

VkCommandBuffer vulkanOutsideRenderPassCommands(RenderCommandList* commandList) {
    auto* list = dynamic_cast<VulkanCommandList*>(commandList);
    if (list == nullptr) {
        return VK_NULL_HANDLE;
    }
    list->endActiveRenderPass();
    return list->vk;
}

VkRenderPass vulkanCreateRenderPass(RenderDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                    uint32_t sampleCount) {
    auto* vulkanDevice = dynamic_cast<VulkanDevice*>(device);
    if (vulkanDevice == nullptr) {
        return VK_NULL_HANDLE;
    }
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorReferences;
    // Attachment i gets reference i, all at one sample count. For example, two formats give
    // attachments 0 and 1, both in COLOR_ATTACHMENT_OPTIMAL. No depth reference is passed, and a
    // count of zero gives a pass with no attachments.
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        attachments.push_back(colorAttachmentDescription(colorFormats[i], toVkSampleCount(sampleCount)));
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    return createSubpassRenderPass(vulkanDevice, attachments, colorReferences, nullptr);
}

void vulkanDestroyRenderPass(RenderDevice* device, VkRenderPass renderPass) {
    auto* vulkanDevice = dynamic_cast<VulkanDevice*>(device);
    // A device from another backend or a null handle makes this a no-op.
    if (vulkanDevice != nullptr && renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(vulkanDevice->vk, renderPass, nullptr);
    }
}

} // namespace sorvo
