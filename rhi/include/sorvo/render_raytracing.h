#pragma once

#include <cstdint>
#include <vector>

#include "sorvo/render_records.h"

namespace sorvo {

struct RenderShader;
struct RenderPipelineLayout;

struct RenderBottomLevelASMesh {
    // ref null for non-indexed meshes.
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    bool isOpaque = false;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;                          // low 24 bits used
    uint32_t instanceMask = 0;                        // low 8 bits used
    uint32_t instanceContributionToHitGroupIndex = 0; // low 24 bits used
    bool cullDisable = false;
    float transform[3][4] = {};
};

// Filled by the device, consumed by the command list. The bytes are the
// backend's packed records; the caller uploads them or points a build at them.
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    std::vector<uint8_t> buildData;
    // One count per mesh: a build needs one range per geometry.
    std::vector<uint32_t> meshPrimitiveCounts;
};

struct RenderTopLevelASBuildInfo {
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    std::vector<uint8_t> instancesBufferData;
};

struct RenderShaderBindingGroup {
    const RenderPipelineProgram* pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

struct RenderShaderBindingTableInfo {
    RenderShaderBindingGroupsInfo groups;
    std::vector<uint8_t> tableBufferData;
};

struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr;
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    // Null means importName.
    const char* exportName = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    // Payload and attribute sizes of other interfaces; this backend does not
    // read them.
    uint32_t maxPayloadSize = 0;
    uint32_t maxAttributeSize = 0;
    uint32_t maxRecursionDepth = 1;
};

} // namespace sorvo
