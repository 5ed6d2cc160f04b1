#pragma once
// The native Vulkan objects behind the interface's objects, for code that
// drives Vulkan itself next to the interface: the renderer's developer overlay,
// whose GUI library records its own commands into an interface command list.
// Vulkan is loaded at run time, so no prototypes are declared here; callers
// load what they call through `getInstanceProcAddr`.

#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan_core.h>

#include <cstdint>

#include "sorvo/render_interface.h"

namespace sorvo {

struct VulkanNativeDevice {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    PFN_vkGetInstanceProcAddr getInstanceProcAddr = nullptr;
};

// The queue a swap chain presents on and the format of its images.
struct VulkanNativeSwapChain {
    uint32_t queueFamilyIndex = 0;
    VkQueue queue = VK_NULL_HANDLE;
    VkFormat colorFormat = VK_FORMAT_UNDEFINED;
};

// False (and nothing written) for objects of another backend.
bool vulkanNativeDevice(RenderDevice* device, VulkanNativeDevice& out);
bool vulkanNativeSwapChain(const RenderSwapChain* swapChain, VulkanNativeSwapChain& out);

// The command list's buffer, recording inside the render pass of the list's
// current framebuffer (begun when none is active). Null for a list of another
// backend or one without a framebuffer.
VkCommandBuffer vulkanRenderPassCommands(RenderCommandList* commandList);
// The command list's buffer, recording outside any render pass (an active one
// is ended; the list's next draw begins it again). Null for another backend.
VkCommandBuffer vulkanOutsideRenderPassCommands(RenderCommandList* commandList);

// A single-subpass render pass with these colour attachments, compatible with
// the interface's framebuffers of the same formats and sample count. Prints
// "vkCreateRenderPass failed with error code 0x%X." and returns VK_NULL_HANDLE
// when Vulkan refuses it (or the device is of another backend).
VkRenderPass vulkanCreateRenderPass(RenderDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                    uint32_t sampleCount);
void vulkanDestroyRenderPass(RenderDevice* device, VkRenderPass renderPass);

} // namespace sorvo
