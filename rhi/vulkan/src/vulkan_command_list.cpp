/*
 * Records renderer commands for the Vulkan backend into one primary command buffer per list,
 * turning abstract calls into vkCmd* calls. A render pass is never begun directly: setFramebuffer
 * only stores the target, and the first draw or clear after it opens the pass. Barriers, copies,
 * resolves, a framebuffer change and end() close the pass first. Pipeline layouts are stored per
 * bind point and used by later push-constant and descriptor-set calls until end(). Barriers keep
 * each resource's last stages and layout on the resource itself, and copies read that stored
 * layout.
 */
#include <algorithm>

#include "vulkan_commands.h"
#include "vulkan_descriptors.h"
#include "vulkan_device.h"
#include "vulkan_framebuffer.h"
#include "vulkan_pipelines.h"
#include "vulkan_raytracing.h"
#include "vulkan_resources.h"

namespace sorvo {

// Turns the renderer's stage bits into Vulkan pipeline stages. The geometry-shader and ray-tracing
// stages are added only when the device reports them, because naming a stage the device lacks is
// not valid. For example, COMPUTE with raytracing set gives compute shader, ray tracing shader and
// acceleration-structure build.
VkPipelineStageFlags vulkanBarrierStages(uint32_t stages, bool geometryShader, bool raytracing) {
    VkPipelineStageFlags flags = 0;
    if (stages & RenderBarrierStage::GRAPHICS) {
        flags |= VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                 VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        // The geometry stage joins the graphics set only when the device has geometry shaders.
        if (geometryShader) flags |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    }
    if (stages & RenderBarrierStage::COMPUTE) {
        flags |= VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
        // Ray-tracing work and acceleration-structure builds count as compute, so a COMPUTE
        // barrier also orders them.
        if (raytracing) {
            flags |=
                VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
        }
    }
    if (stages & RenderBarrierStage::COPY) {
        // Host is grouped with transfer so a COPY barrier also orders host reads and writes of
        // mapped memory.
        flags |= VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT;
    }
    return flags;
}

// Fills out with the rectangles that vkCmdClearAttachments takes, each covering layer 0 only.
// Extents are right minus left and bottom minus top, so left 10 and right 30 give a width of 20.
void clearCommonRectVector(uint32_t width, uint32_t height, const RenderRect* rects, uint32_t rectCount,
                           std::vector<VkClearRect>& out) {
    out.clear();
    // No rectangles means the whole framebuffer is cleared.
    if (rectCount == 0) {
        out.push_back({{{0, 0}, {width, height}}, 0, 1});
        return;
    }
    for (uint32_t i = 0; i < rectCount; i++) {
        const RenderRect& rect = rects[i];
        out.push_back({{{rect.left, rect.top},
                        {static_cast<uint32_t>(rect.right - rect.left), static_cast<uint32_t>(rect.bottom - rect.top)}},
                       0,
                       1});
    }
}

// Gives each list its own pool holding a single primary buffer. The pool's family comes from the
// queue's type, so the buffer can only be submitted to queues of that family.
VulkanCommandList::VulkanCommandList(VulkanCommandQueue* commandQueue) : commandQueue(commandQueue) {
    VulkanDevice* device = commandQueue->device;
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // This flag lets begin() reset the one buffer on its own with vkResetCommandBuffer, which a
    // pool without it does not allow.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = vulkanFamilyForType(device, commandQueue->type);
    VkResult res = vkCreateCommandPool(device->vk, &poolInfo, nullptr, &commandPool);
    if (res != VK_SUCCESS) {
        printVkFailure("vkCreateCommandPool", res);
        // Null handles mark a failed creation, so the destructor frees only what exists.
        commandPool = VK_NULL_HANDLE;
        return;
    }
    VkCommandBufferAllocateInfo allocateInfo = {};
    allocateInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocateInfo.commandPool = commandPool;
    allocateInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocateInfo.commandBufferCount = 1;
    res = vkAllocateCommandBuffers(device->vk, &allocateInfo, &vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkAllocateCommandBuffers", res);
        vk = VK_NULL_HANDLE;
    }
}

// The buffer is freed before its pool is destroyed, and each is released only if it was created.
VulkanCommandList::~VulkanCommandList() {
    VulkanDevice* device = commandQueue->device;
    if (vk != VK_NULL_HANDLE) {
        vkFreeCommandBuffers(device->vk, commandPool, 1, &vk);
    }
    if (commandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(device->vk, commandPool, nullptr);
    }
}

// Each recording starts from an empty buffer. One-time-submit means the recording is meant for a
// single submission before the next begin().
void VulkanCommandList::begin() {
    vkResetCommandBuffer(vk, 0);
    VkCommandBufferBeginInfo beginInfo = {};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult res = vkBeginCommandBuffer(vk, &beginInfo);
    if (res != VK_SUCCESS) {
        printVkFailure("vkBeginCommandBuffer", res);
    }
}

// A command buffer cannot be ended inside a render pass, so any pass opened lazily is closed
// first.
void VulkanCommandList::end() {
    endActiveRenderPass();
    const VkResult res = vkEndCommandBuffer(vk);
    if (res != VK_SUCCESS) {
        printVkFailure("vkEndCommandBuffer", res);
        return;
    }
    // The target and cached layouts are cleared only after a successful end. The next recording
    // must set the framebuffer and layouts again before it draws or binds.
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeRaytracingPipelineLayout = nullptr;
}

// Opens the pass for the current target on the first draw or clear after setFramebuffer. It does
// nothing when a pass is already open or no framebuffer has been set.
void VulkanCommandList::checkActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE || targetFramebuffer == nullptr) {
        return;
    }
    VkRenderPassBeginInfo beginInfo = {};
    beginInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    beginInfo.renderPass = targetFramebuffer->renderPass;
    beginInfo.framebuffer = targetFramebuffer->vk;
    // The render area is always the whole framebuffer, and no clear values are passed; clears go
    // through clearColor and clearDepthStencil instead.
    beginInfo.renderArea = {{0, 0}, {targetFramebuffer->width, targetFramebuffer->height}};
    vkCmdBeginRenderPass(vk, &beginInfo, VK_SUBPASS_CONTENTS_INLINE);
    activeRenderPass = targetFramebuffer->renderPass;
}

// Safe to call repeatedly: it ends the pass only when one is open and marks none open.
void VulkanCommandList::endActiveRenderPass() {
    if (activeRenderPass != VK_NULL_HANDLE) {
        vkCmdEndRenderPass(vk);
        activeRenderPass = VK_NULL_HANDLE;
    }
}

// Records one vkCmdPipelineBarrier for all given resources. The source stages are the stages each
// resource was last barriered for, and the destination is `stages`. Example: a texture last
// barriered for COPY and now for COMPUTE waits on transfer, host and top-of-pipe, then releases
// compute and bottom-of-pipe.
void VulkanCommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers,
                                 uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                 uint32_t textureBarriersCount) {
    // With nothing to transition, no barrier is recorded and an open render pass stays open.
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    // The barrier is recorded outside any render pass, so the next draw reopens it.
    endActiveRenderPass();

    const RenderDeviceCapabilities& capabilities = commandQueue->device->capabilities;
    auto toStages = [&](uint32_t bits) {
        return vulkanBarrierStages(bits, capabilities.geometryShader, capabilities.raytracing);
    };
    // Bottom-of-pipe and top-of-pipe are added so neither mask is ever zero, for example when
    // `stages` or a resource's stored stages are 0.
    const VkPipelineStageFlags dstStages = toStages(stages) | VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    VkPipelineStageFlags srcStages = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;

    // These scratch arrays are per thread and reused, so recording on several threads does not
    // share them and repeated calls do not reallocate.
    thread_local std::vector<VkBufferMemoryBarrier> bufferRecords;
    thread_local std::vector<VkImageMemoryBarrier> imageRecords;
    bufferRecords.clear();
    imageRecords.clear();
    // Every barrier orders all memory reads and writes, not specific access types, and covers the
    // whole buffer or every mip and layer.
    const VkAccessFlags access = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<VulkanBuffer*>(bufferBarriers[i].buffer);
        VkBufferMemoryBarrier record = {};
        record.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        record.srcAccessMask = access;
        record.dstAccessMask = access;
        record.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        record.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        record.buffer = buffer->vk;
        record.offset = 0;
        record.size = buffer->desc.size;
        bufferRecords.push_back(record);
        srcStages |= toStages(buffer->barrierStages);
        // The stored stages change at record time, so the next barrier on this buffer takes its
        // source stages from this call.
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<VulkanTexture*>(textureBarriers[i].texture);
        VkImageMemoryBarrier record = {};
        record.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        record.srcAccessMask = access;
        record.dstAccessMask = access;
        // The old layout is the one stored by the previous barrier. If a texture is listed twice
        // in one call, the second record starts from the first one's new layout.
        record.oldLayout = toVk(texture->textureLayout);
        record.newLayout = toVk(textureBarriers[i].layout);
        record.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        record.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        record.image = texture->vk;
        record.subresourceRange = {texture->aspectFlags(), 0, texture->desc.mipLevels, 0, texture->desc.arraySize};
        imageRecords.push_back(record);
        srcStages |= toStages(texture->barrierStages);
        // Copies and resolves read this stored layout, so it must match what the recorded barriers
        // produce.
        texture->textureLayout = textureBarriers[i].layout;
        texture->barrierStages = stages;
    }
    vkCmdPipelineBarrier(vk, srcStages, dstStages, 0, 0, nullptr, static_cast<uint32_t>(bufferRecords.size()),
                         bufferRecords.data(), static_cast<uint32_t>(imageRecords.size()), imageRecords.data());
}

void VulkanCommandList::dispatch(uint32_t x, uint32_t y, uint32_t z) { vkCmdDispatch(vk, x, y, z); }

void VulkanCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                      uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    // The render pass opens here, not in setFramebuffer, so a target that is set but never drawn
    // to never starts a pass.
    checkActiveRenderPass();
    vkCmdDraw(vk, vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void VulkanCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                             uint32_t startIndexLocation, int32_t baseVertexLocation,
                                             uint32_t startInstanceLocation) {
    checkActiveRenderPass();
    vkCmdDrawIndexed(vk, indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                     startInstanceLocation);
}

// The bind point follows the pipeline's own type; an unrecognised type binds nothing. The pipeline
// layout is set separately through the set*PipelineLayout calls.
void VulkanCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* vulkanPipeline = static_cast<const VulkanPipeline*>(pipeline);
    switch (vulkanPipeline->type) {
    case VulkanPipeline::Type::Compute:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_COMPUTE, vulkanPipeline->handle());
        break;
    case VulkanPipeline::Type::Graphics:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_GRAPHICS, vulkanPipeline->handle());
        break;
    case VulkanPipeline::Type::Raytracing:
        vkCmdBindPipeline(vk, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, vulkanPipeline->handle());
        break;
    default: break;
    }
}

void VulkanCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    // Stored until end(), for later compute push constants and descriptor sets.
    activeComputePipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

void VulkanCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeRaytracingPipelineLayout = static_cast<const VulkanPipelineLayout*>(pipelineLayout);
}

// `offset` is relative to the chosen range, and a zero `size` pushes the whole range. With a range
// at offset 16 of size 32, offset 0 and size 0 push 32 bytes at 16, and offset 8 and size 4 push 4
// bytes at 24.
void VulkanCommandList::pushConstants(const VulkanPipelineLayout* layout, VkShaderStageFlags kindStages,
                                      uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    const VkPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    // The range's stages are masked to the calling bind point's stages, so a range shared with
    // other stages is pushed only to this kind's shaders.
    vkCmdPushConstants(vk, layout->vk, range.stageFlags & kindStages, range.offset + offset,
                       size != 0 ? size : range.size, data);
}

void VulkanCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    // Needs setComputePipelineLayout since the last end(), because the stored layout is
    // dereferenced.
    pushConstants(activeComputePipelineLayout, VK_SHADER_STAGE_COMPUTE_BIT, rangeIndex, data, offset, size);
}

void VulkanCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                 uint32_t size) {
    // Covers every stage a graphics pipeline can use, so the mask alone leaves the range's own
    // stages.
    pushConstants(activeGraphicsPipelineLayout,
                  VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT |
                      VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT | VK_SHADER_STAGE_GEOMETRY_BIT |
                      VK_SHADER_STAGE_FRAGMENT_BIT,
                  rangeIndex, data, offset, size);
}

void VulkanCommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                   uint32_t size) {
    // Covers every ray-tracing shader kind, so the mask alone leaves the range's own stages.
    pushConstants(activeRaytracingPipelineLayout,
                  VK_SHADER_STAGE_RAYGEN_BIT_KHR | VK_SHADER_STAGE_ANY_HIT_BIT_KHR |
                      VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR | VK_SHADER_STAGE_MISS_BIT_KHR |
                      VK_SHADER_STAGE_INTERSECTION_BIT_KHR | VK_SHADER_STAGE_CALLABLE_BIT_KHR,
                  rangeIndex, data, offset, size);
}

void VulkanCommandList::setDescriptorSet(VkPipelineBindPoint bindPoint, const VulkanPipelineLayout* pipelineLayout,
                                         RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    const auto* set = static_cast<const VulkanDescriptorSet*>(descriptorSet);
    // Binds one set at setIndex with no dynamic offsets, using the layout stored for that bind
    // point.
    vkCmdBindDescriptorSets(vk, bindPoint, pipelineLayout->vk, setIndex, 1, &set->vk, 0, nullptr);
}

void VulkanCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    // Needs setComputePipelineLayout since the last end(); this passes the stored layout, and
    // setDescriptorSet dereferences it.
    setDescriptorSet(VK_PIPELINE_BIND_POINT_COMPUTE, activeComputePipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_GRAPHICS, activeGraphicsPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, activeRaytracingPipelineLayout, descriptorSet, setIndex);
}

void VulkanCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

void VulkanCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    // A null view leaves the current index buffer bound.
    if (view == nullptr) {
        return;
    }
    const auto* buffer = static_cast<const VulkanBuffer*>(view->buffer.ref);
    vkCmdBindIndexBuffer(vk, buffer != nullptr ? buffer->vk : VK_NULL_HANDLE, view->buffer.offset,
                         toVkIndexType(view->format));
}

// Binds viewCount consecutive slots from startSlot. An empty buffer reference still takes its
// slot, so later views keep their slot numbers. The input-slot argument is not read.
void VulkanCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                         const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    const VulkanDevice* device = commandQueue->device;
    thread_local std::vector<VkBuffer> buffers;
    thread_local std::vector<VkDeviceSize> offsets;
    buffers.clear();
    offsets.clear();
    for (uint32_t i = 0; i < viewCount; i++) {
        const auto* buffer = static_cast<const VulkanBuffer*>(views[i].buffer.ref);
        if (buffer != nullptr) {
            buffers.push_back(buffer->vk);
            offsets.push_back(views[i].buffer.offset);
        } else if (device->nullDescriptorSupported) {
            buffers.push_back(VK_NULL_HANDLE);
            offsets.push_back(0);
        } else {
            buffers.push_back(static_cast<const VulkanBuffer*>(device->nullBuffer.get())->vk);
            offsets.push_back(0);
        }
    }
    vkCmdBindVertexBuffers(vk, startSlot, viewCount, buffers.data(), offsets.data());
}

void VulkanCommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    thread_local std::vector<VkViewport> records;
    records.clear();
    // A count of 0 or 1 sets one viewport, so viewports must point at at least one entry even when
    // count is 0.
    const uint32_t used = count < 2 ? 1 : count;
    for (uint32_t i = 0; i < used; i++) {
        const RenderViewport& v = viewports[i];
        records.push_back({v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth});
    }
    vkCmdSetViewport(vk, 0, used, records.data());
}

void VulkanCommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    thread_local std::vector<VkRect2D> records;
    records.clear();
    // As with viewports, at least one rectangle is read. Extents are right minus left and bottom
    // minus top.
    const uint32_t used = count < 2 ? 1 : count;
    for (uint32_t i = 0; i < used; i++) {
        const RenderRect& r = scissorRects[i];
        records.push_back(
            {{r.left, r.top}, {static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)}});
    }
    vkCmdSetScissor(vk, 0, used, records.data());
}

void VulkanCommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    // The old target's pass ends now, and the new one opens at the next draw or clear.
    endActiveRenderPass();
    targetFramebuffer = static_cast<const VulkanFramebuffer*>(framebuffer);
}

void VulkanCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    vkCmdSetDepthBias(vk, depthBias, depthBiasClamp, slopeScaledDepthBias);
}

void VulkanCommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                   uint32_t clearRectsCount) {
    // vkCmdClearAttachments works only inside a render pass, so the pass for the current target is
    // opened first. attachmentIndex is the colour attachment index within that pass.
    checkActiveRenderPass();
    thread_local std::vector<VkClearRect> rects;
    // Rectangles default to the whole framebuffer when none are given.
    clearCommonRectVector(targetFramebuffer->width, targetFramebuffer->height, clearRects, clearRectsCount, rects);
    VkClearAttachment attachment = {};
    attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    attachment.colorAttachment = attachmentIndex;
    attachment.clearValue.color.float32[0] = colorValue.r;
    attachment.clearValue.color.float32[1] = colorValue.g;
    attachment.clearValue.color.float32[2] = colorValue.b;
    attachment.clearValue.color.float32[3] = colorValue.a;
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::clearDepthStencil(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                                          const RenderRect* clearRects, uint32_t clearRectsCount) {
    // The pass is opened before the early return below, so a call that clears neither aspect still
    // starts it.
    checkActiveRenderPass();
    if (!clearDepth && !clearStencil) {
        return;
    }
    thread_local std::vector<VkClearRect> rects;
    clearCommonRectVector(targetFramebuffer->width, targetFramebuffer->height, clearRects, clearRectsCount, rects);
    VkClearAttachment attachment = {};
    // Only the requested aspects go into the mask, so depth can be cleared without touching
    // stencil and the other way round.
    if (clearDepth) attachment.aspectMask |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (clearStencil) attachment.aspectMask |= VK_IMAGE_ASPECT_STENCIL_BIT;
    attachment.clearValue.depthStencil = {depthValue, stencilValue};
    vkCmdClearAttachments(vk, 1, &attachment, static_cast<uint32_t>(rects.size()), rects.data());
}

void VulkanCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                         uint64_t size) {
    // Transfer commands cannot be recorded inside a render pass.
    endActiveRenderPass();
    // Copies `size` bytes from the source reference's offset to the destination reference's
    // offset.
    const VkBufferCopy region = {srcBuffer.offset, dstBuffer.offset, size};
    vkCmdCopyBuffer(vk, static_cast<const VulkanBuffer*>(srcBuffer.ref)->vk,
                    static_cast<const VulkanBuffer*>(dstBuffer.ref)->vk, 1, &region);
}

void VulkanCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanBuffer*>(dstBuffer);
    const auto* src = static_cast<const VulkanBuffer*>(srcBuffer);
    // The size is the destination's, so the source must be at least that large.
    const VkBufferCopy region = {0, 0, dst->desc.size};
    vkCmdCopyBuffer(vk, src->vk, dst->vk, 1, &region);
}

namespace {

// The buffer side and the image subresource of a copy between a placed
// footprint and one subresource of `texture`; the caller fills in the image
// offset and extent. Block-compressed rows and heights count whole blocks.
VkBufferImageCopy footprintCopyRegion(const RenderTextureCopyLocation& footprintLocation, const VulkanTexture* texture,
                                      const RenderTextureCopyLocation& textureLocation) {
    const auto& footprint = footprintLocation.placedFootprint;
    const bool blocks = RenderFormatIsBlockCompressed(texture->desc.format);
    VkBufferImageCopy region = {};
    region.bufferOffset = footprintLocation.offset;
    // For block-compressed formats the row length and image height are rounded up to 4, a whole
    // block. A row width of 30 becomes 32.
    region.bufferRowLength = blocks ? static_cast<uint32_t>(alignUp(footprint.rowWidth, 4)) : footprint.rowWidth;
    region.bufferImageHeight = blocks ? static_cast<uint32_t>(alignUp(footprint.height, 4)) : footprint.height;
    // One subresource: the given mip and array layer, with a layer count of 1.
    region.imageSubresource = {texture->aspectFlags(), textureLocation.subresource.mipLevel,
                               textureLocation.subresource.arrayIndex, 1};
    return region;
}

} // namespace

// Picks one of three copies by location types: footprint to subresource uploads from a buffer,
// subresource to footprint reads back into a buffer, and anything else copies texture to texture.
// Each uses the layouts stored on the textures by barriers().
void VulkanCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                          const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                          uint32_t dstZ, const RenderBox* srcBox) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstLocation.texture);
    if (dstLocation.type == RenderTextureCopyType::SUBRESOURCE &&
        srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto* src = static_cast<const VulkanBuffer*>(srcLocation.buffer);
        const auto& footprint = srcLocation.placedFootprint;
        VkBufferImageCopy region = footprintCopyRegion(srcLocation, dst, dstLocation);
        // The footprint lands at (dstX, dstY, dstZ) in the destination subresource, with the
        // footprint's width, height and depth.
        region.imageOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
        region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        vkCmdCopyBufferToImage(vk, src->vk, dst->vk, toVk(dst->textureLayout), 1, &region);
        return;
    }

    if (dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT &&
        srcLocation.type == RenderTextureCopyType::SUBRESOURCE) {
        // Texture to buffer: how textures are read back. Treating it as a
        // texture-to-texture copy would dereference a destination texture that
        // a footprint does not have.
        const auto* src = static_cast<const VulkanTexture*>(srcLocation.texture);
        const auto* buffer = static_cast<const VulkanBuffer*>(dstLocation.buffer);
        const auto& footprint = dstLocation.placedFootprint;
        VkBufferImageCopy region = footprintCopyRegion(dstLocation, src, srcLocation);
        // A source box picks part of the texture. Without one, the footprint's size is read from
        // the texture's origin.
        if (srcBox != nullptr) {
            region.imageOffset = {srcBox->left, srcBox->top, srcBox->front};
            region.imageExtent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                                  static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                                  static_cast<uint32_t>(srcBox->back - srcBox->front)};
        } else {
            region.imageExtent = {footprint.width, footprint.height, footprint.depth};
        }
        vkCmdCopyImageToBuffer(vk, src->vk, toVk(src->textureLayout), buffer->vk, 1, &region);
        return;
    }

    // Both locations name subresources here, so both sides are textures.
    const auto* src = static_cast<const VulkanTexture*>(srcLocation.texture);
    VkImageCopy region = {};
    region.srcSubresource = {src->aspectFlags(), srcLocation.subresource.mipLevel, srcLocation.subresource.arrayIndex,
                             1};
    region.dstSubresource = {dst->aspectFlags(), dstLocation.subresource.mipLevel, dstLocation.subresource.arrayIndex,
                             1};
    if (srcBox != nullptr) {
        region.srcOffset = {srcBox->left, srcBox->top, srcBox->front};
        // Box extents are right minus left, bottom minus top and back minus front. A box from left
        // 4 to right 12 copies 8 texels wide.
        region.extent = {static_cast<uint32_t>(srcBox->right - srcBox->left),
                         static_cast<uint32_t>(srcBox->bottom - srcBox->top),
                         static_cast<uint32_t>(srcBox->back - srcBox->front)};
    } else {
        // Without a box the source description's full width, height and depth are copied.
        region.extent = {src->desc.width, src->desc.height, src->desc.depth};
    }
    region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), static_cast<int32_t>(dstZ)};
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout), 1, &region);
}

// Copies every mip of the destination, layer 0 only, from source to destination at the same level.
void VulkanCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageCopy> regions;
    regions.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; level++) {
        VkImageCopy region = {};
        region.srcSubresource = {src->aspectFlags(), level, 0, 1};
        region.dstSubresource = {dst->aspectFlags(), level, 0, 1};
        // Each level halves the size and never goes below 1. A width of 100 gives 12 at level 3
        // and 1 at level 7.
        region.extent = {std::max(dst->desc.width >> level, 1u), std::max(dst->desc.height >> level, 1u),
                         std::max(dst->desc.depth >> level, 1u)};
        regions.push_back(region);
    }
    vkCmdCopyImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                   static_cast<uint32_t>(regions.size()), regions.data());
}

void VulkanCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    // Resolves the whole texture to the destination origin.
    resolveTextureRegion(dstTexture, 0, 0, srcTexture, nullptr, RenderResolveMode::AVERAGE);
}

// Resolves every mip level of the destination, array layer 0. Regions use the same offset and size
// at each level.
void VulkanCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                             const RenderTexture* srcTexture, const RenderRect* srcRect,
                                             RenderResolveMode) {
    endActiveRenderPass();
    const auto* dst = static_cast<const VulkanTexture*>(dstTexture);
    const auto* src = static_cast<const VulkanTexture*>(srcTexture);
    thread_local std::vector<VkImageResolve> regions;
    regions.clear();
    for (uint32_t level = 0; level < dst->desc.mipLevels; level++) {
        VkImageResolve region = {};
        region.srcSubresource = {src->aspectFlags(), level, 0, 1};
        region.dstSubresource = {dst->aspectFlags(), level, 0, 1};
        region.dstOffset = {static_cast<int32_t>(dstX), static_cast<int32_t>(dstY), 0};
        if (srcRect != nullptr) {
            region.srcOffset = {srcRect->left, srcRect->top, 0};
            // A source rectangle sets the 2D area, and depth always comes from the destination
            // description.
            region.extent = {static_cast<uint32_t>(srcRect->right - srcRect->left),
                             static_cast<uint32_t>(srcRect->bottom - srcRect->top), dst->desc.depth};
        } else {
            region.extent = {dst->desc.width, dst->desc.height, dst->desc.depth};
        }
        regions.push_back(region);
    }
    vkCmdResolveImage(vk, src->vk, toVk(src->textureLayout), dst->vk, toVk(dst->textureLayout),
                      static_cast<uint32_t>(regions.size()), regions.data());
}

void VulkanCommandList::discardTexture(const RenderTexture*) {}

void VulkanCommandList::resetQueryPool(const RenderQueryPool* queryPool, uint32_t queryFirstIndex,
                                       uint32_t queryCount) {
    vkCmdResetQueryPool(vk, static_cast<const VulkanQueryPool*>(queryPool)->vk, queryFirstIndex, queryCount);
}

void VulkanCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    // Bottom-of-pipe means the timestamp is written once earlier commands finish.
    vkCmdWriteTimestamp(vk, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, static_cast<const VulkanQueryPool*>(queryPool)->vk,
                        queryIndex);
}

} // namespace sorvo
