#pragma once
// The single-subpass render passes that framebuffers and graphics pipelines
// are built against; both must describe their attachments the same way for
// the two to be compatible.

#include <vector>

#include "vulkan_common.h"

namespace sorvo {

struct VulkanDevice;

// A colour attachment whose contents are kept across the pass.
VkAttachmentDescription colorAttachmentDescription(VkFormat format, VkSampleCountFlagBits samples);

// One graphics subpass writing `colorReferences` and, when given, the depth
// attachment. Returns VK_NULL_HANDLE (after reporting it) when Vulkan refuses.
VkRenderPass createSubpassRenderPass(VulkanDevice* device, const std::vector<VkAttachmentDescription>& attachments,
                                     const std::vector<VkAttachmentReference>& colorReferences,
                                     const VkAttachmentReference* depthReference);

} // namespace sorvo
