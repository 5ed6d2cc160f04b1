/*
 * Creates shader modules and compute pipelines and holds the base pipeline pieces they share.
 * VulkanSpecialization copies specialization constants into arrays it owns and points a
 * VkSpecializationInfo at them. It must therefore outlive the pipeline creation call that reads
 * it, which is why the compute pipeline keeps it as a local for exactly that span.
 */
#include "vulkan_descriptors.h"
#include "vulkan_device.h"
#include "vulkan_pipelines.h"

namespace sorvo {

// A null entry point name is stored as an empty string; size is the byte length of the code at
// data, which Vulkan reads as 32-bit words.
VulkanShader::VulkanShader(VulkanDevice* device, const void* data, uint64_t size, const char* entryPointName,
                           RenderShaderFormat format)
    : entryPointName(entryPointName != nullptr ? entryPointName : ""), device(device), format(format) {
    VkShaderModuleCreateInfo moduleInfo = {};
    moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    moduleInfo.codeSize = size;
    moduleInfo.pCode = static_cast<const uint32_t*>(data);
    const VkResult res = vkCreateShaderModule(device->vk, &moduleInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateShaderModule", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanShader::~VulkanShader() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyShaderModule(device->vk, vk, nullptr);
    }
}

void VulkanShader::setName(const std::string&) {}

VulkanPipeline::VulkanPipeline(VulkanDevice* device, Type type) : device(device), type(type) {}

void VulkanPipeline::setName(const std::string&) const {}

// Constant i gets its index as constant ID, offset 4*i and size 4. The pointers into entries and
// data are taken only after both are filled, so no later push can move them.
VulkanSpecialization::VulkanSpecialization(const RenderSpecConstant* constants, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) {
        entries.push_back({constants[i].index, 4 * i, 4});
        data.push_back(constants[i].value);
    }
    info.mapEntryCount = count;
    info.pMapEntries = entries.data();
    info.dataSize = 4 * size_t(count);
    info.pData = data.data();
}

VulkanComputePipeline::VulkanComputePipeline(VulkanDevice* device, const RenderComputePipelineDesc& desc)
    : VulkanPipeline(device, Type::Compute) {
    // Both the compute shader and the pipeline layout are dereferenced without checks, so the
    // description must supply non-null ones.
    const auto* shader = static_cast<const VulkanShader*>(desc.computeShader);
    const VulkanSpecialization specialization(desc.specConstants, desc.specConstantsCount);
    VkComputePipelineCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipelineInfo.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipelineInfo.stage.module = shader->vk;
    pipelineInfo.stage.pName = shader->entryPointName.c_str();
    pipelineInfo.stage.pSpecializationInfo = specialization.get();
    pipelineInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    const VkResult res = vkCreateComputePipelines(device->vk, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateComputePipelines", res);
        vk = VK_NULL_HANDLE;
    }
}

VulkanComputePipeline::~VulkanComputePipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
}

// Compute pipelines have no named programs, so every name returns a default program.
RenderPipelineProgram VulkanComputePipeline::getProgram(const std::string&) const { return {}; }

} // namespace sorvo
