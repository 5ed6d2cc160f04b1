/*
 * Turns a ray-tracing pipeline description into Vulkan create-info arrays and then a pipeline.
 * VulkanRaytracingPlan walks every library symbol once. It builds one shader stage per symbol and
 * one general group for each ray-generation or miss symbol. It then appends one triangle hit group
 * per described hit group, resolving its shader names against the stages by export name. The
 * plan's arrays point into each other and only need to live through the
 * vkCreateRayTracingPipelinesKHR call; the pipeline keeps just the name-to-group map, which
 * getProgram answers from.
 */
#include <cstdio>
#include <cstring>

#include "vulkan_descriptors.h"
#include "vulkan_device.h"
#include "vulkan_pipelines.h"

namespace sorvo {

namespace {

// Maps a symbol type to its single Vulkan stage bit; an unrecognised type is reported and yields a
// zero stage.
VkShaderStageFlagBits toVkStage(RenderRaytracingPipelineLibrarySymbolType type) {
    switch (type) {
    case RenderRaytracingPipelineLibrarySymbolType::RAYGEN: return VK_SHADER_STAGE_RAYGEN_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::MISS: return VK_SHADER_STAGE_MISS_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::CLOSEST_HIT: return VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::ANY_HIT: return VK_SHADER_STAGE_ANY_HIT_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::INTERSECTION: return VK_SHADER_STAGE_INTERSECTION_BIT_KHR;
    case RenderRaytracingPipelineLibrarySymbolType::CALLABLE: return VK_SHADER_STAGE_CALLABLE_BIT_KHR;
    default:
        printUnknownValue("RenderRaytracingPipelineLibrarySymbolType", static_cast<uint32_t>(type), "no stage");
        return static_cast<VkShaderStageFlagBits>(0);
    }
}

} // namespace

// Group indices follow creation order: general groups for ray-generation and miss symbols in
// library order, then hit groups. For example, symbols raygen, miss and closest-hit plus one hit
// group give general groups 0 and 1, and a hit group at 2 whose closest-hit stage index is 2.
VulkanRaytracingPlan::VulkanRaytracingPlan(const RenderRaytracingPipelineDesc& desc) {
    // First pass: reserve every list that later entries point into.
    size_t constantCount = 0;
    size_t symbolsWithConstants = 0;
    size_t symbolCount = 0;
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            constantCount += library.symbols[s].specConstantsCount;
            symbolsWithConstants += library.symbols[s].specConstantsCount > 0 ? 1 : 0;
            symbolCount++;
        }
    }
    // These reserves are required, not just faster: stages hold pointers into entryNames,
    // specEntries, specData and specInfos, and a reallocation while pushing later entries would
    // leave the earlier pointers dangling.
    specEntries.reserve(constantCount);
    specData.reserve(constantCount);
    specInfos.reserve(symbolsWithConstants);
    entryNames.reserve(symbolCount);

    // Export name to stage index; when two symbols share an export name, the later symbol wins.
    std::map<std::string, uint32_t> stageOfExport;
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        const auto* shader = static_cast<const VulkanShader*>(library.shader);
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            const uint32_t stageIndex = static_cast<uint32_t>(stages.size());
            // A symbol without an export name is known by its import name, which is also used as
            // the shader entry point below.
            const std::string exportName = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            if (symbol.type == RenderRaytracingPipelineLibrarySymbolType::RAYGEN ||
                symbol.type == RenderRaytracingPipelineLibrarySymbolType::MISS) {
                // The program handle of a ray-generation or miss shader is the index its group is
                // about to take in groups.
                nameProgramMap[exportName] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
                VkRayTracingShaderGroupCreateInfoKHR group = {};
                group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
                group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_GENERAL_KHR;
                group.generalShader = stageIndex;
                group.closestHitShader = VK_SHADER_UNUSED_KHR;
                group.anyHitShader = VK_SHADER_UNUSED_KHR;
                group.intersectionShader = VK_SHADER_UNUSED_KHR;
                groups.push_back(group);
            }

            entryNames.emplace_back(symbol.importName);
            VkPipelineShaderStageCreateInfo stage = {};
            stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stage.stage = toVkStage(symbol.type);
            // A library without a shader yields stages with a null module.
            stage.module = shader != nullptr ? shader->vk : VK_NULL_HANDLE;
            stage.pName = entryNames.back().c_str();
            if (symbol.specConstantsCount > 0) {
                const size_t first = specEntries.size();
                for (uint32_t c = 0; c < symbol.specConstantsCount; c++) {
                    // Each constant takes 4 bytes at offset 4*c within this symbol's slice, so two
                    // constants sit at offsets 0 and 4 with dataSize 8.
                    specEntries.push_back({symbol.specConstants[c].index, 4 * c, 4});
                    specData.push_back(symbol.specConstants[c].value);
                }
                VkSpecializationInfo info = {};
                info.mapEntryCount = symbol.specConstantsCount;
                info.pMapEntries = specEntries.data() + first;
                info.dataSize = 4 * size_t(symbol.specConstantsCount);
                info.pData = specData.data() + first;
                specInfos.push_back(info);
                stage.pSpecializationInfo = &specInfos.back();
            }
            stages.push_back(stage);
            stageOfExport[exportName] = stageIndex;
        }
    }

    // A null or unknown name becomes VK_SHADER_UNUSED_KHR, leaving that slot of the hit group
    // empty.
    auto stageFor = [&](const char* name) -> uint32_t {
        if (name == nullptr) {
            return VK_SHADER_UNUSED_KHR;
        }
        auto it = stageOfExport.find(name);
        return it != stageOfExport.end() ? it->second : VK_SHADER_UNUSED_KHR;
    };
    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup& hitGroup = desc.hitGroups[h];
        // A hit group whose name matches an earlier export replaces that name's program entry.
        nameProgramMap[hitGroup.hitGroupName] = RenderPipelineProgram{static_cast<uint32_t>(groups.size())};
        VkRayTracingShaderGroupCreateInfoKHR group = {};
        group.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
        group.type = VK_RAY_TRACING_SHADER_GROUP_TYPE_TRIANGLES_HIT_GROUP_KHR;
        group.generalShader = VK_SHADER_UNUSED_KHR;
        group.closestHitShader = stageFor(hitGroup.closestHitName);
        group.anyHitShader = stageFor(hitGroup.anyHitName);
        group.intersectionShader = stageFor(hitGroup.intersectionName);
        groups.push_back(group);
    }
}

VulkanRaytracingPipeline::VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc,
                                                   const RenderPipeline*)
    : VulkanPipeline(device, Type::Raytracing) {
    const auto* layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout);
    // Set before the capability check, so the set count follows the layout even when no pipeline
    // is created.
    descriptorSetCount = layout != nullptr ? static_cast<uint32_t>(layout->descriptorSetLayouts.size()) : 0;
    if (!device->capabilities.raytracing) {
        fprintf(stderr, "Ray-tracing pipelines are not supported by this device.\n");
        return;
    }

    // The plan is a local because Vulkan reads its arrays only during the create call below.
    const VulkanRaytracingPlan plan(desc);
    nameProgramMap = plan.nameProgramMap;
    VkRayTracingPipelineCreateInfoKHR pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_RAY_TRACING_PIPELINE_CREATE_INFO_KHR;
    pipelineInfo.stageCount = static_cast<uint32_t>(plan.stages.size());
    pipelineInfo.pStages = plan.stages.data();
    pipelineInfo.groupCount = static_cast<uint32_t>(plan.groups.size());
    pipelineInfo.pGroups = plan.groups.data();
    pipelineInfo.maxPipelineRayRecursionDepth = desc.maxRecursionDepth;
    pipelineInfo.layout = layout != nullptr ? layout->vk : VK_NULL_HANDLE;
    const VkResult res =
        vkCreateRayTracingPipelinesKHR(device->vk, VK_NULL_HANDLE, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateRayTracingPipelinesKHR", res);
        vk = VK_NULL_HANDLE;
        return;
    }
    // groupCount is set only once creation has succeeded.
    groupCount = static_cast<uint32_t>(plan.groups.size());
}

VulkanRaytracingPipeline::~VulkanRaytracingPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

RenderPipelineProgram VulkanRaytracingPipeline::getProgram(const std::string& name) const {
    auto it = nameProgramMap.find(name);
    // An unknown name returns a default-constructed program.
    return it != nameProgramMap.end() ? it->second : RenderPipelineProgram{};
}

} // namespace sorvo
