/*
 * Declares the Vulkan objects behind the renderer's shader and pipeline interfaces, plus plan
 * structs that turn pipeline descriptions into Vulkan create-info blocks. The compute, graphics
 * and ray-tracing pipelines all derive from VulkanPipeline. Its type tag and handle() let callers
 * reach the VkPipeline without knowing the concrete kind. The plan and specialization structs keep
 * Vulkan blocks with raw pointer fields next to the vectors those pointers can refer to, so
 * copying them is deleted.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

#include "vulkan_common.h"

namespace sorvo {

struct VulkanDevice;

struct VulkanShader : RenderShader {
    VkShaderModule vk = VK_NULL_HANDLE;
    // Stored as a std::string, so the name no longer depends on the char pointer passed to the
    // constructor.
    std::string entryPointName;
    VulkanDevice* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                 RenderShaderFormat format);
    ~VulkanShader() override;
    void setName(const std::string& name) override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
};

struct VulkanPipeline : RenderPipeline {
    // Unknown is 0, the value type holds until a constructor sets the kind.
    enum class Type : uint32_t { Unknown = 0, Compute = 1, Graphics = 2, Raytracing = 3 };

    VulkanDevice* device = nullptr;
    Type type = Type::Unknown;

    VulkanPipeline(VulkanDevice* device, Type type);
    void setName(const std::string& name) const override;
    // Lets code that holds any VulkanPipeline bind it without casting to the concrete kind.
    virtual VkPipeline handle() const = 0;
};

// Specialization data of n constants: ids from the records, 4-byte values.
struct VulkanSpecialization {
    // entries and data are the storage that info's pMapEntries and pData can point into.
    std::vector<VkSpecializationMapEntry> entries;
    std::vector<uint32_t> data;
    VkSpecializationInfo info = {};

    VulkanSpecialization(const RenderSpecConstant* constants, uint32_t count);
    // Copying is deleted because info's raw pointers would keep aiming at the source object's
    // vectors.
    VulkanSpecialization(const VulkanSpecialization&) = delete;
    VulkanSpecialization& operator=(const VulkanSpecialization&) = delete;
    // Null when there are no constants.
    const VkSpecializationInfo* get() const { return entries.empty() ? nullptr : &info; }
};

struct VulkanComputePipeline : VulkanPipeline {
    VkPipeline vk = VK_NULL_HANDLE;

    VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc);
    ~VulkanComputePipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
    VkPipeline handle() const override { return vk; }
};

// The fixed-function state a graphics description turns into, kept apart from
// pipeline creation so that it can be inspected.
struct VulkanGraphicsPlan {
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    VkPipelineInputAssemblyStateCreateInfo inputAssembly = {};
    VkPipelineViewportStateCreateInfo viewport = {};
    VkPipelineRasterizationStateCreateInfo rasterization = {};
    VkPipelineMultisampleStateCreateInfo multisample = {};
    VkPipelineSampleLocationsStateCreateInfoEXT sampleLocationsState = {};
    std::vector<VkSampleLocationEXT> sampleLocations;
    VkPipelineDepthStencilStateCreateInfo depthStencil = {};
    std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    VkPipelineColorBlendStateCreateInfo colorBlend = {};
    std::vector<VkDynamicState> dynamicStates;
    VkPipelineDynamicStateCreateInfo dynamic = {};
    std::vector<VkFormat> colorFormats;
    VkFormat depthFormat = VK_FORMAT_UNDEFINED;

    // Fills every block; sample-location ranges come from the device.
    VulkanGraphicsPlan(const RenderGraphicsPipelineDesc& desc, const float sampleLocationRange[2]);
    // Deleted for the same reason as VulkanSpecialization: blocks such as colorBlend and dynamic
    // hold raw pointers, which would not follow copied vectors.
    VulkanGraphicsPlan(const VulkanGraphicsPlan&) = delete;
    VulkanGraphicsPlan& operator=(const VulkanGraphicsPlan&) = delete;
};

struct VulkanGraphicsPipeline : VulkanPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;

    VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc);
    ~VulkanGraphicsPipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
    VkPipeline handle() const override { return vk; }

    // A render pass compatible with pipelines and framebuffers of these
    // attachments; the caller owns it. Null on failure.
    static VkRenderPass createRenderPass(VulkanDevice* device, const VkFormat* colorFormats, uint32_t colorFormatCount,
                                         VkFormat depthFormat, VkSampleCountFlagBits sampleCount);
};

// Stages and groups a ray-tracing description turns into.
struct VulkanRaytracingPlan {
    // stages and groups are in the form the ray-tracing pipeline create info takes. The remaining
    // vectors give owned storage for entry names and specialization data.
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groups;
    std::map<std::string, RenderPipelineProgram> nameProgramMap;
    std::vector<std::string> entryNames;
    std::vector<VkSpecializationInfo> specInfos;
    std::vector<VkSpecializationMapEntry> specEntries;
    std::vector<uint32_t> specData;

    explicit VulkanRaytracingPlan(const RenderRaytracingPipelineDesc& desc);
    VulkanRaytracingPlan(const VulkanRaytracingPlan&) = delete;
    VulkanRaytracingPlan& operator=(const VulkanRaytracingPlan&) = delete;
};

struct VulkanRaytracingPipeline : VulkanPipeline {
    VkPipeline vk = VK_NULL_HANDLE;
    // Maps program names to RenderPipelineProgram values, the type getProgram returns.
    std::map<std::string, RenderPipelineProgram> nameProgramMap;
    // setShaderBindingTableInfo uses this count to size and fetch the group handles, so it must
    // equal the number of groups the pipeline was built with.
    uint32_t groupCount = 0;
    uint32_t descriptorSetCount = 0;

    VulkanRaytracingPipeline(VulkanDevice* device, const RenderRaytracingPipelineDesc& desc,
                             const RenderPipeline* previousPipeline);
    ~VulkanRaytracingPipeline() override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
    bool isValid() const override { return vk != VK_NULL_HANDLE; }
    VkPipeline handle() const override { return vk; }
};

} // namespace sorvo
