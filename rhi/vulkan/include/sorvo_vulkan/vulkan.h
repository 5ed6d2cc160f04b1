#pragma once

#include <memory>

#include "sorvo/render_interface.h"

namespace sorvo {

// Loads Vulkan at run time and creates the instance; null when Vulkan cannot be
// loaded or the instance cannot be created. Needs no Vulkan header.
std::unique_ptr<RenderInterface> CreateVulkanInterface();

} // namespace sorvo
