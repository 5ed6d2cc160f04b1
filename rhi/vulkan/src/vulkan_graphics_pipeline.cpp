/*
 * Translates a backend-neutral graphics pipeline description into Vulkan pipeline state and
 * creates the pipeline. VulkanGraphicsPlan fills every fixed-function create-info struct and the
 * arrays they point into. The pipeline constructor then adds shader stages and vertex input,
 * builds a render pass from the plan's formats, and points the create info at the plan's members.
 * The plan must stay alive and unmoved until vkCreateGraphicsPipelines returns, because its
 * structs hold pointers into its own vectors. Viewport and scissor are always dynamic, and depth
 * bias is dynamic when requested.
 */
#include "vulkan_descriptors.h"
#include "vulkan_device.h"
#include "vulkan_pipelines.h"
#include "vulkan_render_pass.h"

namespace sorvo {

// sampleLocationRange gives the device's minimum and maximum sample coordinate, used to rescale
// the description's integer sample positions.
VulkanGraphicsPlan::VulkanGraphicsPlan(const RenderGraphicsPipelineDesc& desc, const float sampleLocationRange[2]) {
    for (uint32_t i = 0; i < desc.inputSlotsCount; i++) {
        const RenderInputSlot& slot = desc.inputSlots[i];
        bindings.push_back({slot.index, slot.stride, toVk(slot.classification)});
    }
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        attributes.push_back({element.location, element.slotIndex, toVk(element.format), element.alignedByteOffset});
    }

    inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    inputAssembly.topology = toVk(desc.primitiveTopology);
    // Primitive restart is switched on exactly for line and triangle strips; list topologies keep
    // it off.
    inputAssembly.primitiveRestartEnable = usesPrimitiveRestart(desc.primitiveTopology);

    // One viewport and one scissor whatever the number of targets: callers set
    // exactly one of each, and a count per target would leave the others
    // undefined at draw time.
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;

    rasterization.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    // Depth clamping is the inverse of depth clipping: turning clipping off clamps fragment depth
    // instead of discarding those fragments.
    rasterization.depthClampEnable = !desc.depthClipEnabled;
    rasterization.rasterizerDiscardEnable = VK_FALSE;
    rasterization.polygonMode = VK_POLYGON_MODE_FILL;
    rasterization.cullMode = toVk(desc.cullMode);
    rasterization.frontFace = toVk(desc.frontFace);
    rasterization.lineWidth = 1.0f;
    // With dynamic depth bias the factors stay zero here and are supplied at draw time. Otherwise
    // bias is enabled only if some static value is nonzero, so an all-zero description leaves it
    // off.
    if (desc.dynamicDepthBiasEnabled) {
        rasterization.depthBiasEnable = VK_TRUE;
    } else if (desc.depthBias != 0 || desc.depthBiasClamp != 0.0f || desc.slopeScaledDepthBias != 0.0f) {
        rasterization.depthBiasEnable = VK_TRUE;
        rasterization.depthBiasConstantFactor = static_cast<float>(desc.depthBias);
        rasterization.depthBiasClamp = desc.depthBiasClamp;
        rasterization.depthBiasSlopeFactor = desc.slopeScaledDepthBias;
    }

    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = toVkSampleCount(desc.multisampling.sampleCount);
    multisample.alphaToCoverageEnable = desc.alphaToCoverageEnabled;
    if (desc.multisampling.sampleLocationsEnabled) {
        const float minimum = sampleLocationRange[0];
        const float maximum = sampleLocationRange[1];
        // At most 16 locations are read from the description, even for higher sample counts.
        const uint32_t count = std::min(desc.multisampling.sampleCount, 16u);
        for (uint32_t i = 0; i < count; i++) {
            const RenderMultisamplingLocation& location = desc.multisampling.sampleLocations[i];
            // Position -8 maps to the range minimum and 7 to the maximum. For example, with range
            // [0, 0.9375], x = 0 gives 8*0.9375/15 = 0.5.
            sampleLocations.push_back({minimum + (location.x + 8) * (maximum - minimum) / 15.0f,
                                       minimum + (location.y + 8) * (maximum - minimum) / 15.0f});
        }
        sampleLocationsState.sType = VK_STRUCTURE_TYPE_PIPELINE_SAMPLE_LOCATIONS_STATE_CREATE_INFO_EXT;
        sampleLocationsState.sampleLocationsEnable = VK_TRUE;
        sampleLocationsState.sampleLocationsInfo.sType = VK_STRUCTURE_TYPE_SAMPLE_LOCATIONS_INFO_EXT;
        // The grid is a single pixel, so the list holds one location per sample.
        sampleLocationsState.sampleLocationsInfo.sampleLocationsPerPixel = multisample.rasterizationSamples;
        sampleLocationsState.sampleLocationsInfo.sampleLocationGridSize = {1, 1};
        sampleLocationsState.sampleLocationsInfo.sampleLocationsCount = static_cast<uint32_t>(sampleLocations.size());
        sampleLocationsState.sampleLocationsInfo.pSampleLocations = sampleLocations.data();
        // This is chained through pNext and points into sampleLocations, so the plan must not be
        // copied or moved while the pipeline is being created.
        multisample.pNext = &sampleLocationsState;
    }

    depthStencil.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depthStencil.depthTestEnable = desc.depthEnabled;
    depthStencil.depthWriteEnable = desc.depthWriteEnabled;
    depthStencil.depthCompareOp = toVk(desc.depthFunction);
    depthStencil.depthBoundsTestEnable = VK_FALSE;
    depthStencil.minDepthBounds = 0.0f;
    depthStencil.maxDepthBounds = 1.0f;
    depthStencil.stencilTestEnable = desc.stencilEnabled;
    // Both faces share the description's single read mask, write mask and reference value; only
    // the ops and comparison differ per face.
    auto face = [&](const RenderStencilFaceDesc& faceDesc) {
        VkStencilOpState state = {};
        state.failOp = toVk(faceDesc.failOp);
        state.passOp = toVk(faceDesc.passOp);
        state.depthFailOp = toVk(faceDesc.depthFailOp);
        state.compareOp = toVk(faceDesc.compareFunction);
        state.compareMask = desc.stencilReadMask;
        state.writeMask = desc.stencilWriteMask;
        state.reference = desc.stencilReference;
        return state;
    };
    depthStencil.front = face(desc.stencilFrontFace);
    depthStencil.back = face(desc.stencilBackFace);

    // The target count is clamped to RenderMaxRenderTargets. colorFormats grows in step with
    // blendAttachments, so blend state i describes color attachment i of the render pass.
    const uint32_t targetCount = std::min(desc.renderTargetCount, RenderMaxRenderTargets);
    for (uint32_t i = 0; i < targetCount; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        VkPipelineColorBlendAttachmentState attachment = {};
        attachment.blendEnable = blend.blendEnabled;
        attachment.srcColorBlendFactor = toVk(blend.srcBlend);
        attachment.dstColorBlendFactor = toVk(blend.dstBlend);
        attachment.colorBlendOp = toVk(blend.blendOp);
        attachment.srcAlphaBlendFactor = toVk(blend.srcBlendAlpha);
        attachment.dstAlphaBlendFactor = toVk(blend.dstBlendAlpha);
        attachment.alphaBlendOp = toVk(blend.blendOpAlpha);
        attachment.colorWriteMask = blend.renderTargetWriteMask;
        blendAttachments.push_back(attachment);
        colorFormats.push_back(toVk(desc.renderTargetFormat[i]));
    }
    colorBlend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    colorBlend.logicOpEnable = desc.logicOpEnabled;
    // The logic op is NO_OP whenever logic ops are disabled, so an unset description value is
    // never translated.
    colorBlend.logicOp = desc.logicOpEnabled ? toVk(desc.logicOp) : VK_LOGIC_OP_NO_OP;
    colorBlend.attachmentCount = static_cast<uint32_t>(blendAttachments.size());
    colorBlend.pAttachments = blendAttachments.empty() ? nullptr : blendAttachments.data();

    // Viewport and scissor are always dynamic, matching the single viewport and scissor declared
    // above.
    dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    if (desc.dynamicDepthBiasEnabled) {
        dynamicStates.push_back(VK_DYNAMIC_STATE_DEPTH_BIAS);
    }
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.dynamicStateCount = static_cast<uint32_t>(dynamicStates.size());
    dynamic.pDynamicStates = dynamicStates.data();

    depthFormat = toVk(desc.depthTargetFormat);
}

// Builds the render pass the pipeline is created against. Every color attachment shares the
// pipeline's sample count, and a depth attachment is appended unless depthFormat is
// VK_FORMAT_UNDEFINED. The scratch vectors are thread_local and cleared on each call, so their
// allocations are reused per thread. The returned render pass belongs to the caller.
VkRenderPass VulkanGraphicsPipeline::createRenderPass(VulkanDevice* device, const VkFormat* colorFormats,
                                                      uint32_t colorFormatCount, VkFormat depthFormat,
                                                      VkSampleCountFlagBits sampleCount) {
    thread_local std::vector<VkAttachmentDescription> attachments;
    thread_local std::vector<VkAttachmentReference> colorReferences;
    attachments.clear();
    colorReferences.clear();
    for (uint32_t i = 0; i < colorFormatCount; i++) {
        attachments.push_back(colorAttachmentDescription(colorFormats[i], sampleCount));
        colorReferences.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
    }
    // The depth index equals the color count because depth is appended last; it is unused when
    // there is no depth.
    VkAttachmentReference depthReference = {colorFormatCount, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription attachment = {};
        attachment.format = depthFormat;
        attachment.samples = sampleCount;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.initialLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments.push_back(attachment);
    }
    return createSubpassRenderPass(device, attachments, colorReferences,
                                   depthFormat != VK_FORMAT_UNDEFINED ? &depthReference : nullptr);
}

// The plan and specialization are locals that the create info points into, and both outlive the
// vkCreateGraphicsPipelines call at the end.
VulkanGraphicsPipeline::VulkanGraphicsPipeline(VulkanDevice* device, const RenderGraphicsPipelineDesc& desc)
    : VulkanPipeline(device, Type::Graphics) {
    const float sampleLocationRange[2] = {device->sampleLocationProperties.sampleLocationCoordinateRange[0],
                                          device->sampleLocationProperties.sampleLocationCoordinateRange[1]};
    const VulkanGraphicsPlan plan(desc, sampleLocationRange);
    const VulkanSpecialization specialization(desc.specConstants, desc.specConstantsCount);

    std::vector<VkPipelineShaderStageCreateInfo> stages;
    // Null shaders are skipped, so an absent geometry shader adds no stage. Every stage shares one
    // specialization info.
    auto addStage = [&](const RenderShader* shader, VkShaderStageFlagBits stage) {
        if (shader == nullptr) {
            return;
        }
        const auto* vulkanShader = static_cast<const VulkanShader*>(shader);
        VkPipelineShaderStageCreateInfo stageInfo = {};
        stageInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stageInfo.stage = stage;
        stageInfo.module = vulkanShader->vk;
        // pName points into the shader's own string, so the shader must outlive pipeline creation.
        stageInfo.pName = vulkanShader->entryPointName.c_str();
        stageInfo.pSpecializationInfo = specialization.get();
        stages.push_back(stageInfo);
    };
    addStage(desc.vertexShader, VK_SHADER_STAGE_VERTEX_BIT);
    addStage(desc.geometryShader, VK_SHADER_STAGE_GEOMETRY_BIT);
    addStage(desc.pixelShader, VK_SHADER_STAGE_FRAGMENT_BIT);

    VkPipelineVertexInputStateCreateInfo vertexInput = {};
    vertexInput.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertexInput.vertexBindingDescriptionCount = static_cast<uint32_t>(plan.bindings.size());
    vertexInput.pVertexBindingDescriptions = plan.bindings.empty() ? nullptr : plan.bindings.data();
    vertexInput.vertexAttributeDescriptionCount = static_cast<uint32_t>(plan.attributes.size());
    vertexInput.pVertexAttributeDescriptions = plan.attributes.empty() ? nullptr : plan.attributes.data();

    // The render pass is owned by the pipeline and destroyed in its destructor. If it cannot be
    // created, the constructor returns early with vk null.
    renderPass = createRenderPass(device, plan.colorFormats.data(), static_cast<uint32_t>(plan.colorFormats.size()),
                                  plan.depthFormat, plan.multisample.rasterizationSamples);
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }

    VkGraphicsPipelineCreateInfo pipelineInfo = {};
    pipelineInfo.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    pipelineInfo.stageCount = static_cast<uint32_t>(stages.size());
    pipelineInfo.pStages = stages.data();
    pipelineInfo.pVertexInputState = &vertexInput;
    pipelineInfo.pInputAssemblyState = &plan.inputAssembly;
    pipelineInfo.pViewportState = &plan.viewport;
    pipelineInfo.pRasterizationState = &plan.rasterization;
    pipelineInfo.pMultisampleState = &plan.multisample;
    pipelineInfo.pDepthStencilState = &plan.depthStencil;
    pipelineInfo.pColorBlendState = &plan.colorBlend;
    pipelineInfo.pDynamicState = &plan.dynamic;
    // pipelineLayout must be a non-null VulkanPipelineLayout, since it is cast and dereferenced
    // without a check.
    pipelineInfo.layout = static_cast<const VulkanPipelineLayout*>(desc.pipelineLayout)->vk;
    pipelineInfo.renderPass = renderPass;
    pipelineInfo.subpass = 0;
    // No pipeline cache is used. On failure vk is reset to null so the destructor skips it.
    const VkResult res = vkCreateGraphicsPipelines(device->vk, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateGraphicsPipelines", res);
        vk = VK_NULL_HANDLE;
    }
}

// The pipeline is destroyed before the render pass it was created with.
VulkanGraphicsPipeline::~VulkanGraphicsPipeline() {
    if (vk != VK_NULL_HANDLE) {
        vkDestroyPipeline(device->vk, vk, nullptr);
    }
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device->vk, renderPass, nullptr);
    }
}

// Returns an empty program for every name.
RenderPipelineProgram VulkanGraphicsPipeline::getProgram(const std::string&) const { return {}; }

} // namespace sorvo
