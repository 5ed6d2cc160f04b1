/*
 * Acceleration-structure and shader-binding-table support for the Vulkan backend, built on the KHR
 * ray-tracing commands. The device's set*BuildInfo methods pack meshes or instances into byte
 * buffers inside the build-info structs and query scratch and result sizes. The command list's
 * build methods read those same structs when recording. setShaderBindingTableInfo fetches a
 * pipeline's group handles and lays them out with layoutShaderBindingTable, and traceRays turns
 * that layout into device-address regions. Each public entry first checks the device's ray-tracing
 * flag and, without it, prints a message and does nothing else.
 */
#include "vulkan_raytracing.h"

#include <cstdio>
#include <cstring>

#include "vulkan_commands.h"
#include "vulkan_device.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"

namespace sorvo {

namespace {

// A null buffer reference yields address 0. Otherwise the result is the buffer's device address
// plus the offset, e.g. 0x10000 with offset 256 gives 0x10100.
uint64_t referenceAddress(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) {
        return 0;
    }
    return reference.ref->getDeviceAddress() + reference.offset;
}

// Prints the operation name to stderr when the capability flag is off, so each caller only has to
// return.
bool requireRaytracing(const VulkanDevice* device, const char* operation) {
    if (device->capabilities.raytracing) {
        return true;
    }
    fprintf(stderr, "%s needs ray tracing, which this device does not support.\n", operation);
    return false;
}

} // namespace

uint32_t vulkanMeshPrimitiveCount(const RenderBottomLevelASMesh& mesh) {
    // Counts triangles: three indices each when an index buffer is set, otherwise three vertices
    // each. Remainders are dropped, so 100 indices give 33.
    return mesh.indexBuffer.ref != nullptr ? mesh.indexCount / 3 : mesh.vertexCount / 3;
}

VkAccelerationStructureInstanceKHR packVulkanInstance(const RenderTopLevelASInstance& instance,
                                                      uint64_t bottomLevelAddress) {
    VkAccelerationStructureInstanceKHR record = {};
    // The renderer's transform must be exactly the size of the 3x4 float Vulkan matrix for this
    // memcpy to copy it whole.
    static_assert(sizeof(record.transform) == sizeof(instance.transform));
    memcpy(&record.transform, instance.transform, sizeof(record.transform));
    // The Vulkan record packs these into 24-bit and 8-bit fields, so higher bits are cut off. An
    // instanceID of 0x1000005 becomes 5, and a mask of 0x1FF becomes 0xFF.
    record.instanceCustomIndex = instance.instanceID & 0xFFFFFF;
    record.mask = instance.instanceMask & 0xFF;
    record.instanceShaderBindingTableRecordOffset = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
    // Disabling face culling is the only instance flag this code can set.
    record.flags = instance.cullDisable ? VK_GEOMETRY_INSTANCE_TRIANGLE_FACING_CULL_DISABLE_BIT_KHR : 0;
    record.accelerationStructureReference = bottomLevelAddress;
    return record;
}

void layoutShaderBindingTable(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                              const VulkanShaderGroupSizes& sizes, const std::vector<uint8_t>& handles) {
    // Each record is one handle padded to both alignments. For example, a 32-byte handle with
    // handle alignment 32 and base alignment 64 gives 64-byte records. Every group start is a
    // multiple of the record size, so it also meets the base alignment.
    const uint64_t recordSize = alignUp(alignUp(sizes.handleSize, sizes.handleAlignment), sizes.baseAlignment);
    const RenderShaderBindingGroup* inputs[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo* outputs[4] = {&tableInfo.groups.rayGen, &tableInfo.groups.miss,
                                                &tableInfo.groups.hitGroup, &tableInfo.groups.callable};
    uint64_t total = 0;
    // Groups are placed back to back in rayGen, miss, hit, callable order, and an empty group
    // takes no space. With 1, 2, 3 and 0 programs and 64-byte records, the offsets are 0, 64 and
    // 192 and the total is 384.
    for (int g = 0; g < 4; g++) {
        *outputs[g] = RenderShaderBindingGroupInfo();
        if (inputs[g]->pipelineProgramsCount > 0) {
            outputs[g]->offset = total;
            outputs[g]->size = recordSize * inputs[g]->pipelineProgramsCount;
            outputs[g]->stride = recordSize;
            total += outputs[g]->size;
        }
    }

    tableInfo.tableBufferData.clear();
    // The total is rounded up to 256, so 384 becomes 512. The table stays empty when every group
    // is empty.
    const uint64_t tableSize = alignUp(total, 256);
    if (tableSize != 0) {
        // Zero fill leaves padding and skipped records as zeros.
        tableInfo.tableBufferData.resize(tableSize, 0);
    }
    for (int g = 0; g < 4; g++) {
        for (uint32_t i = 0; i < inputs[g]->pipelineProgramsCount; i++) {
            // Handles arrive packed at handleSize each, so program index k starts at byte
            // k*handleSize in handles.
            const uint64_t source = uint64_t(inputs[g]->pipelinePrograms[i].programIndex) * sizes.handleSize;
            // A program outside the pipeline's groups keeps a zero record.
            if (source + sizes.handleSize > handles.size()) {
                fprintf(stderr, "Shader binding table entry names program %u, which the pipeline does not have.\n",
                        inputs[g]->pipelinePrograms[i].programIndex);
                continue;
            }
            // Record i of a group lands at the group offset plus i strides. Only handleSize bytes
            // are copied; the rest of the record stays zero padding.
            memcpy(tableInfo.tableBufferData.data() + outputs[g]->offset + outputs[g]->stride * i,
                   handles.data() + source, sizes.handleSize);
        }
    }
}

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice* device,
                                                         const RenderAccelerationStructureDesc& desc)
    : device(device), type(desc.type) {
    if (!requireRaytracing(device, "Creating an acceleration structure")) {
        return;
    }
    VkAccelerationStructureCreateInfoKHR createInfo = {};
    createInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR;
    // desc.buffer.ref must be a non-null VulkanBuffer. The structure is placed inside it at the
    // given offset and size.
    createInfo.buffer = static_cast<const VulkanBuffer*>(desc.buffer.ref)->vk;
    createInfo.offset = desc.buffer.offset;
    createInfo.size = desc.size;
    switch (desc.type) {
    case RenderAccelerationStructureType::TOP_LEVEL:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
        break;
    case RenderAccelerationStructureType::BOTTOM_LEVEL:
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        break;
    // Unknown types are reported and then built as bottom level.
    default:
        printUnknownValue("RenderAccelerationStructureType", static_cast<uint32_t>(desc.type), "BOTTOM_LEVEL");
        createInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
        break;
    }
    const VkResult res = vkCreateAccelerationStructureKHR(device->vk, &createInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateAccelerationStructureKHR", res);
        // Reset on failure so the destructor skips it.
        vk = VK_NULL_HANDLE;
    }
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
    }
}

// Each preference adds its own bit independently; neither one overrides the other.
static VkBuildAccelerationStructureFlagsKHR buildFlags(bool preferFastBuild, bool preferFastTrace) {
    VkBuildAccelerationStructureFlagsKHR flags = 0;
    if (preferFastBuild) flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    if (preferFastTrace) flags |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    return flags;
}

void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                             const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    if (!requireRaytracing(this, "setBottomLevelASBuildInfo")) {
        return;
    }
    // The geometry structs are stored as zeroed bytes inside buildInfo, so buildBottomLevelAS can
    // read them later. Zeroing also leaves pNext and unused union fields clear.
    buildInfo.buildData.assign(meshCount * sizeof(VkAccelerationStructureGeometryKHR), 0);
    buildInfo.meshPrimitiveCounts.assign(meshCount, 0);
    auto* geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    uint32_t primitiveCount = 0;
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        VkAccelerationStructureGeometryKHR& geometry = geometries[i];
        geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        geometry.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) geometry.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
        triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        triangles.vertexFormat = toVk(mesh.vertexFormat);
        triangles.vertexStride = mesh.vertexStride;
        // maxVertex is the highest vertex index, so 4 vertices give 3. Zero vertices give 0 rather
        // than wrapping around.
        triangles.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        // The device addresses are captured here, so the vertex and index buffers must keep these
        // addresses until the build is recorded.
        triangles.vertexData.deviceAddress = referenceAddress(mesh.vertexBuffer);
        if (mesh.indexBuffer.ref != nullptr) {
            triangles.indexType = toVkIndexType(mesh.indexFormat);
            triangles.indexData.deviceAddress = referenceAddress(mesh.indexBuffer);
        } else {
            // Non-indexed meshes use VK_INDEX_TYPE_NONE_KHR and read their vertices in order.
            triangles.indexType = VK_INDEX_TYPE_NONE_KHR;
        }
        buildInfo.meshPrimitiveCounts[i] = vulkanMeshPrimitiveCount(mesh);
        primitiveCount += buildInfo.meshPrimitiveCounts[i];
    }

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = meshCount;
    geometryInfo.pGeometries = geometries;
    VkAccelerationStructureBuildSizesInfoKHR sizes = {};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // Here vk is the device handle. The per-mesh primitive counts serve as the maximum counts the
    // sizes are computed for.
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            buildInfo.meshPrimitiveCounts.data(), &sizes);

    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = primitiveCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    // Sizes are rounded up to 256; for example, a scratch need of 1000 bytes becomes 1024.
    buildInfo.scratchSize = alignUp(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = alignUp(sizes.accelerationStructureSize, 256);
}

void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                          const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    if (!requireRaytracing(this, "setTopLevelASBuildInfo")) {
        return;
    }
    // One packed instance record per input. The caller uploads these bytes to the buffer later
    // passed to buildTopLevelAS as instancesBuffer.
    buildInfo.instancesBufferData.resize(instanceCount * sizeof(VkAccelerationStructureInstanceKHR));
    auto* records = reinterpret_cast<VkAccelerationStructureInstanceKHR*>(buildInfo.instancesBufferData.data());
    for (uint32_t i = 0; i < instanceCount; i++) {
        // The bottom-level reference is the device address of its buffer reference, or 0 when that
        // reference is null.
        records[i] = packVulkanInstance(instances[i], referenceAddress(instances[i].bottomLevelAS));
    }

    VkAccelerationStructureGeometryKHR geometry = {};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes = {};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // instanceCount is the single geometry's maximum primitive count. The instance data address
    // stays zero because only sizes are queried here.
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            &instanceCount, &sizes);

    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = alignUp(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = alignUp(sizes.accelerationStructureSize, 256);
}

void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                             const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                             RenderDescriptorSet**, uint32_t) {
    if (!requireRaytracing(this, "setShaderBindingTableInfo")) {
        return;
    }
    // pipeline must be a VulkanRaytracingPipeline. The descriptor set arguments are not used.
    const auto* raytracingPipeline = static_cast<const VulkanRaytracingPipeline*>(pipeline);
    const VulkanShaderGroupSizes sizes = {rtPipelineProperties.shaderGroupHandleSize,
                                          rtPipelineProperties.shaderGroupHandleAlignment,
                                          rtPipelineProperties.shaderGroupBaseAlignment};
    // Per-thread scratch storage reused across calls, so repeated calls avoid reallocating and
    // threads never share it.
    thread_local std::vector<uint8_t> handles;
    // One handle per group; for example, 5 groups at 32 bytes need 160 bytes.
    handles.resize(size_t(sizes.handleSize) * raytracingPipeline->groupCount);
    const VkResult res = vkGetRayTracingShaderGroupHandlesKHR(
        vk, raytracingPipeline->vk, 0, raytracingPipeline->groupCount, handles.size(), handles.data());
    if (res != VK_SUCCESS) {
        printVkFailure("vkGetRayTracingShaderGroupHandlesKHR", res);
        // On failure tableInfo keeps whatever it held before.
        return;
    }
    layoutShaderBindingTable(tableInfo, groups, sizes, handles);
}

void VulkanCommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                           RenderBufferReference scratchBuffer,
                                           const RenderBottomLevelASBuildInfo& buildInfo) {
    const VulkanDevice* device = commandQueue->device;
    if (!requireRaytracing(device, "buildBottomLevelAS")) {
        return;
    }
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = buildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure =
        static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    geometryInfo.geometryCount = buildInfo.meshCount;
    // Reuses the geometry structs stored by setBottomLevelASBuildInfo, so buildInfo must come from
    // that call and its captured buffer addresses must still hold.
    geometryInfo.pGeometries = reinterpret_cast<const VkAccelerationStructureGeometryKHR*>(buildInfo.buildData.data());
    geometryInfo.scratchData.deviceAddress = referenceAddress(scratchBuffer);

    // One range per geometry: the driver reads as many ranges as geometries.
    thread_local std::vector<VkAccelerationStructureBuildRangeInfoKHR> ranges;
    ranges.assign(buildInfo.meshCount, VkAccelerationStructureBuildRangeInfoKHR{});
    // Ranges past the stored counts stay at zero primitives. Offsets and first vertex stay zero,
    // so each geometry starts at its captured buffer address.
    for (uint32_t i = 0; i < buildInfo.meshCount && i < buildInfo.meshPrimitiveCounts.size(); i++) {
        ranges[i].primitiveCount = buildInfo.meshPrimitiveCounts[i];
    }
    const VkAccelerationStructureBuildRangeInfoKHR* rangePointer = ranges.data();
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &rangePointer);
}

void VulkanCommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                        RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                        const RenderTopLevelASBuildInfo& buildInfo) {
    const VulkanDevice* device = commandQueue->device;
    if (!requireRaytracing(device, "buildTopLevelAS")) {
        return;
    }
    VkAccelerationStructureGeometryKHR geometry = {};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The instances are read as a tight array of instance structs, the layout
    // setTopLevelASBuildInfo packs.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = referenceAddress(instancesBuffer);

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo = {};
    geometryInfo.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = buildFlags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.dstAccelerationStructure =
        static_cast<const VulkanAccelerationStructure*>(dstAccelerationStructure)->vk;
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    geometryInfo.scratchData.deviceAddress = referenceAddress(scratchBuffer);

    VkAccelerationStructureBuildRangeInfoKHR range = {};
    // A single range covers all instances of the single instance geometry.
    range.primitiveCount = buildInfo.instanceCount;
    const VkAccelerationStructureBuildRangeInfoKHR* rangePointer = &range;
    vkCmdBuildAccelerationStructuresKHR(vk, 1, &geometryInfo, &rangePointer);
}

void VulkanCommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                  RenderBufferReference shaderBindingTable,
                                  const RenderShaderBindingGroupsInfo& groupsInfo) {
    const VulkanDevice* device = commandQueue->device;
    if (!requireRaytracing(device, "traceRays")) {
        return;
    }
    const uint64_t base = referenceAddress(shaderBindingTable);
    // An empty group maps to address 0. Otherwise startIndex selects a record within the group,
    // e.g. base 0x20000, offset 64, stride 64 and startIndex 1 give 0x20080.
    auto region = [base](const RenderShaderBindingGroupInfo& group) {
        VkStridedDeviceAddressRegionKHR result = {};
        result.deviceAddress = group.size != 0 ? base + group.offset + group.stride * group.startIndex : 0;
        result.stride = group.stride;
        result.size = group.size;
        return result;
    };
    VkStridedDeviceAddressRegionKHR rayGen = region(groupsInfo.rayGen);
    // Vulkan requires the ray generation region's size to equal its stride, so only the one
    // selected record is used however many the group holds.
    rayGen.size = rayGen.stride;
    const VkStridedDeviceAddressRegionKHR miss = region(groupsInfo.miss);
    const VkStridedDeviceAddressRegionKHR hitGroup = region(groupsInfo.hitGroup);
    const VkStridedDeviceAddressRegionKHR callable = region(groupsInfo.callable);
    vkCmdTraceRaysKHR(vk, &rayGen, &miss, &hitGroup, &callable, width, height, depth);
}

} // namespace sorvo
