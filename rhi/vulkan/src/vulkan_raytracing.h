#pragma once

#include <vector>

#include "vulkan_common.h"

namespace sorvo {

// The parts of acceleration-structure builds and shader binding tables that
// need no device, kept apart so that they can be checked anywhere.

constexpr uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// Primitive count of a mesh: a third of its indices, or of its vertices when
// it has no index buffer.
uint32_t vulkanMeshPrimitiveCount(const RenderBottomLevelASMesh& mesh);

// One instance record as the GPU reads it.
VkAccelerationStructureInstanceKHR packVulkanInstance(const RenderTopLevelASInstance& instance,
                                                      uint64_t bottomLevelAddress);

struct VulkanShaderGroupSizes {
    uint32_t handleSize = 0;
    uint32_t handleAlignment = 0;
    uint32_t baseAlignment = 0;
};

// Lays out the ray-generation, miss, hit-group and callable groups and copies
// each entry's handle from `handles` (handleSize bytes per pipeline group).
void layoutShaderBindingTable(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                              const VulkanShaderGroupSizes& sizes, const std::vector<uint8_t>& handles);

} // namespace sorvo
