/*
 * Records GPU work into one Metal command buffer by opening one encoder (render, compute, blit or
 * resolve) only when a command needs it and ending the previous encoder when the kind changes.
 * Barriers between stages use pooled per-stage fences: ending an encoder updates its stage's
 * current fence, and opening an encoder waits on the fence indices that setBarrier stored in
 * waitIndex. Pipeline, descriptor, push-constant, viewport and vertex-buffer settings are only
 * stored with dirty bits, then flushed just before a draw or dispatch, and a state cache skips
 * calls that would resend the same value. Callers use begin, then recording calls, then end, then
 * commit.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "metal_commands.h"
#include "metal_descriptors.h"
#include "metal_device.h"
#include "metal_framebuffer.h"
#include "metal_resources.h"

namespace sorvo {

namespace {

// Stage mask passed to render encoders for fence waits, fence updates and useResource, so both
// vertex and fragment work take part.
constexpr MTL::RenderStages VertexAndFragment =
    static_cast<MTL::RenderStages>(MTL::RenderStageVertex | MTL::RenderStageFragment);

// Gives the text for fence labels built in getBarrierStageFence.
const char* stageName(MetalBarrierStage stage) {
    switch (stage) {
    case MetalStageGraphics: return "Graphics";
    case MetalStageCompute: return "Compute";
    case MetalStageCopy: return "Copy";
    default: return "Unknown";
    }
}

// Exact field-by-field equality, used to compare new viewports against the state cache so
// unchanged ones are not sent to the encoder again.
bool sameViewport(const MTL::Viewport& a, const MTL::Viewport& b) {
    return a.originX == b.originX && a.originY == b.originY && a.width == b.width && a.height == b.height &&
           a.znear == b.znear && a.zfar == b.zfar;
}

bool sameScissor(const MTL::ScissorRect& a, const MTL::ScissorRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The size check runs first, so std::equal never reads past the end of b when a is longer.
template <typename T, typename Equal>
bool sameList(const std::vector<T>& a, const std::vector<T>& b, Equal equal) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), equal);
}

} // namespace

// Every waitIndex entry starts at -1, meaning no fence to wait on. If the timestamp fence cannot
// be created, the failure is printed and the field stays null, which the destructor checks before
// releasing.
MetalCommandList::MetalCommandList(MetalCommandQueue* queue) : device(queue->device), queue(queue) {
    AutoreleaseScope scope;
    for (auto& row : waitIndex) {
        row.fill(-1);
    }
    timestampFence = device->mtl->newFence();
    if (timestampFence == nullptr) {
        printMetalFailure("MTLDevice newFence");
        return;
    }
    timestampFence->setLabel(metalString("Timestamp Query Fence"));
}

// Any open encoder is ended before the command buffer is released, and every fence in the
// per-stage pools is then released, skipping the null entries left by failed fence creation.
MetalCommandList::~MetalCommandList() {
    AutoreleaseScope scope;
    if (commandBuffer != nullptr) {
        endOtherEncoders(EncoderType::None);
        endActiveRenderEncoder();
        commandBuffer->release();
    }
    for (auto& fences : stageFences) {
        for (MTL::Fence* fence : fences) {
            if (fence != nullptr) {
                fence->release();
            }
        }
    }
    if (timestampFence != nullptr) {
        timestampFence->release();
    }
}

void MetalCommandList::begin() {
    AutoreleaseScope scope;
    if (commandBuffer != nullptr) {
        // Recorded and never submitted: that work is dropped.
        endOtherEncoders(EncoderType::None);
        endActiveRenderEncoder();
        commandBuffer->release();
    }
    encodedWork = false;
    // The buffer does not retain the resources it references, so they must outlive its GPU
    // execution. The explicit retain keeps the autoreleased buffer alive once the AutoreleaseScope
    // drains.
    commandBuffer = queue->mtl->commandBufferWithUnretainedReferences()->retain();
    commandBuffer->setLabel(metalString("Vesk Command List"));
    // Marks all three stages pending, so the first encoder of each stage to end in this recording
    // advances that stage to fence index 0 and updates it.
    pendingBarrierStages = 0x7;
    // Fence pools survive across recordings and indices restart at -1, so fences already created
    // are reused in order instead of allocated again.
    fenceIndex.fill(-1);
    // Clearing the wait table keeps the first encoders of this recording from waiting on fences
    // updated in an earlier one.
    for (auto& row : waitIndex) {
        row.fill(-1);
    }
}

// The render pass ends before pending clears are flushed, since flushing opens its own pass with
// the clear load actions. The other encoders end afterwards, and the framebuffer is dropped only
// after the clears, which need it.
void MetalCommandList::end() {
    AutoreleaseScope scope;
    endActiveRenderEncoder();
    handlePendingClears();
    endActiveResolveEncoder();
    endActiveBlitEncoder();
    endActiveComputeEncoder();
    framebuffer = nullptr;
    vertexBuffers.fill(nullptr);
    vertexBufferOffsets.fill(0);
}

// Must follow begin(), which sets commandBuffer, and end(), which closes every encoder; afterwards
// the list holds no buffer until the next begin().
void MetalCommandList::commit() {
    commandBuffer->commit();
    commandBuffer->release();
    commandBuffer = nullptr;
}

// Ends the active encoder unless it is already of the requested kind; passing None ends whichever
// is active. activeEncoderType is not changed here, so callers set it afterwards.
void MetalCommandList::endOtherEncoders(EncoderType type) {
    if (activeEncoderType == type) {
        return;
    }
    switch (activeEncoderType) {
    case EncoderType::Render: endActiveRenderEncoder(); break;
    case EncoderType::Compute: endActiveComputeEncoder(); break;
    case EncoderType::Blit: endActiveBlitEncoder(); break;
    case EncoderType::Resolve: endActiveResolveEncoder(); break;
    default: break;
    }
}

// Returns whether a render encoder is ready to draw into. Clears are expressed as load actions at
// pass start, so pending clears force a new pass. loadActions and clearValues hold one slot per
// color attachment, then depth, then stencil: with 2 color attachments and D32_FLOAT_S8_UINT,
// depth uses slot 2 and stencil slot 3. Without a framebuffer or command buffer it returns false
// and the draw is skipped.
bool MetalCommandList::checkActiveRenderEncoder() {
    endOtherEncoders(EncoderType::Render);
    activeEncoderType = EncoderType::Render;
    if (pendingClears) {
        endActiveRenderEncoder();
    }
    if (renderEncoder != nullptr) {
        return true;
    }
    if (framebuffer == nullptr || commandBuffer == nullptr) {
        return false;
    }
    MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
    const auto colorCount = static_cast<uint32_t>(framebuffer->colorAttachments.size());
    for (uint32_t i = 0; i < colorCount; i++) {
        auto* attachment = pass->colorAttachments()->object(i);
        const float* clear = clearValues[i].values;
        attachment->setTexture(framebuffer->colorAttachments[i].getTexture());
        attachment->setLoadAction(loadActions[i]);
        attachment->setClearColor(MTL::ClearColor::Make(clear[0], clear[1], clear[2], clear[3]));
        // Contents are always stored so later passes that load them, after an encoder split, see
        // the results.
        attachment->setStoreAction(MTL::StoreActionStore);
    }
    const MetalAttachment& depth = framebuffer->depthAttachment;
    if (depth.format != RenderFormat::UNKNOWN) {
        auto* attachment = pass->depthAttachment();
        attachment->setTexture(depth.getTexture());
        attachment->setLoadAction(loadActions[colorCount]);
        attachment->setClearDepth(clearValues[colorCount].values[0]);
        attachment->setStoreAction(MTL::StoreActionStore);
        // Only the combined depth-stencil format gets a stencil attachment, bound to the same
        // texture as depth.
        if (depth.format == RenderFormat::D32_FLOAT_S8_UINT) {
            auto* stencil = pass->stencilAttachment();
            stencil->setTexture(depth.getTexture());
            stencil->setLoadAction(loadActions[colorCount + 1]);
            // The stencil clear is kept as a float in the first value and truncated to an integer
            // here.
            stencil->setClearStencil(static_cast<uint32_t>(clearValues[colorCount + 1].values[0]));
            stencil->setStoreAction(MTL::StoreActionStore);
        }
    }
    if (framebuffer->samplePositionsEnabled) {
        pass->setSamplePositions(framebuffer->samplePositions, framebuffer->sampleCount);
    }
    renderEncoder = commandBuffer->renderCommandEncoder(pass)->retain();
    renderEncoder->setLabel(metalString("Graphics Render Encoder"));
    // Waits are encoded before any draw, so the pass starts after the fences that earlier barriers
    // pointed at.
    barrierWait(MetalStageGraphics, renderEncoder, EncoderType::Render);
    encodedWork = true;
    // Once a clearing pass is open, load actions go back to Load, so a later pass on the same
    // framebuffer keeps the cleared contents instead of clearing again.
    if (pendingClears) {
        std::fill(loadActions.begin(), loadActions.end(), MTL::LoadActionLoad);
        pendingClears = false;
    }
    return true;
}

// With the concurrent dispatch type, dispatches in one encoder may overlap; ordering between them
// relies on barriers, which end the encoder. A new encoder has no bound state, so everything is
// marked dirty and the cached pipeline is cleared to force it to be set again.
void MetalCommandList::checkActiveComputeEncoder() {
    endOtherEncoders(EncoderType::Compute);
    activeEncoderType = EncoderType::Compute;
    if (computeEncoder == nullptr) {
        computeEncoder = commandBuffer->computeCommandEncoder(MTL::DispatchTypeConcurrent)->retain();
        computeEncoder->setLabel(metalString("Compute Encoder"));
        encodedWork = true;
        barrierWait(MetalStageCompute, computeEncoder, EncoderType::Compute);
        computeDirty = ComputeDirty::ALL;
        firstDirtyComputeSet = 0;
        stateCache.computePipelineState = nullptr;
    }
    // Runs on each call, so state changed between dispatches reaches the encoder before the next
    // one.
    applyComputeState();
}

void MetalCommandList::checkActiveBlitEncoder() {
    endOtherEncoders(EncoderType::Blit);
    activeEncoderType = EncoderType::Blit;
    if (blitEncoder == nullptr) {
        blitEncoder = commandBuffer->blitCommandEncoder(device->blitPassDescriptor)->retain();
        blitEncoder->setLabel(metalString("Copy Blit Encoder"));
        encodedWork = true;
        barrierWait(MetalStageCopy, blitEncoder, EncoderType::Blit);
    }
}

// Resolves run on a compute encoder whose pipeline is set once at creation, and count as the Copy
// stage for barrier fences.
void MetalCommandList::checkActiveResolveEncoder() {
    endOtherEncoders(EncoderType::Resolve);
    activeEncoderType = EncoderType::Resolve;
    if (resolveEncoder == nullptr) {
        resolveEncoder = commandBuffer->computeCommandEncoder(MTL::DispatchTypeConcurrent)->retain();
        resolveEncoder->setLabel(metalString("Resolve Texture Encoder"));
        resolveEncoder->setComputePipelineState(device->resolveComputePipelineState);
        encodedWork = true;
        barrierWait(MetalStageCopy, resolveEncoder, EncoderType::Resolve);
    }
}

// Residency marks and the barrier fence update must be recorded before endEncoding. The next
// render encoder starts with no state, so all graphics state and vertex slots are marked dirty and
// the cache is reset.
void MetalCommandList::endActiveRenderEncoder() {
    if (renderEncoder == nullptr) {
        return;
    }
    bindEncoderResources(renderEncoder, false);
    barrierUpdate(MetalStageGraphics, renderEncoder, EncoderType::Render);
    renderEncoder->updateFence(timestampFence, VertexAndFragment);
    renderEncoder->endEncoding();
    renderEncoder->release();
    renderEncoder = nullptr;
    // encoderSets holds the descriptor sets bound during this encoder, gathered for
    // bindEncoderResources, so it is emptied for the next encoder.
    encoderSets.clear();
    graphicsDirty = GraphicsDirty::ALL;
    firstDirtyGraphicsSet = 0;
    dirtyVertexBuffers = AllVertexBuffers;
    // Only the cached compute pipeline survives the reset.
    const MTL::ComputePipelineState* computeState = stateCache.computePipelineState;
    stateCache = StateCache();
    stateCache.computePipelineState = computeState;
}

void MetalCommandList::endActiveComputeEncoder() {
    if (computeEncoder == nullptr) {
        return;
    }
    bindEncoderResources(computeEncoder, true);
    barrierUpdate(MetalStageCompute, computeEncoder, EncoderType::Compute);
    computeEncoder->updateFence(timestampFence);
    computeEncoder->endEncoding();
    computeEncoder->release();
    computeEncoder = nullptr;
    encoderSets.clear();
    // The push-constant cache is shared with graphics; clearing it makes the next graphics
    // comparison differ, so push constants are sent again.
    stateCache.pushConstants.clear();
}

void MetalCommandList::endActiveBlitEncoder() {
    if (blitEncoder == nullptr) {
        return;
    }
    barrierUpdate(MetalStageCopy, blitEncoder, EncoderType::Blit);
    blitEncoder->updateFence(timestampFence);
    blitEncoder->endEncoding();
    blitEncoder->release();
    blitEncoder = nullptr;
}

void MetalCommandList::endActiveResolveEncoder() {
    if (resolveEncoder == nullptr) {
        return;
    }
    barrierUpdate(MetalStageCopy, resolveEncoder, EncoderType::Resolve);
    resolveEncoder->updateFence(timestampFence);
    resolveEncoder->endEncoding();
    resolveEncoder->release();
    resolveEncoder = nullptr;
}

// When clears were requested but nothing was drawn, a pass is opened and closed right away so its
// load actions still perform the clears. Without a framebuffer it does nothing.
void MetalCommandList::handlePendingClears() {
    if (pendingClears && checkActiveRenderEncoder()) {
        endActiveRenderEncoder();
    }
}

// With a device residency set, resources are already resident and no per-encoder marks are made.
// Otherwise every device-resident resource is marked read/write, and each resource in the
// descriptor sets used by this encoder is marked with the usage of its descriptor type.
void MetalCommandList::bindEncoderResources(MTL::CommandEncoder* encoder, bool isCompute) {
    if (device->residencySet != nullptr) {
        return;
    }
    auto use = [encoder, isCompute](const MTL::Resource* resource, MTL::ResourceUsage usage) {
        if (isCompute) {
            static_cast<MTL::ComputeCommandEncoder*>(encoder)->useResource(resource, usage);
        } else {
            static_cast<MTL::RenderCommandEncoder*>(encoder)->useResource(resource, usage, VertexAndFragment);
        }
    };
    {
        // residentResources belongs to the device, so it is read under the device's mutex.
        std::lock_guard lock(device->residencyMutex);
        for (const MTL::Resource* resource : device->residentResources) {
            use(resource, static_cast<MTL::ResourceUsage>(MTL::ResourceUsageRead | MTL::ResourceUsageWrite));
        }
    }
    for (const MetalDescriptorSet* set : encoderSets) {
        for (const MetalDescriptorSet::Entry& entry : set->entries) {
            if (entry.resource != nullptr) {
                use(entry.resource, metalResourceUsage(entry.descriptorType));
            }
        }
    }
}

// Only when a barrier has made this stage pending does it move to the next fence index, creating a
// fence when the pool is too short. For example, Compute at index -1 and pending moves to 0 and,
// on an empty pool, creates "Compute Fence 0". Otherwise it returns the current fence, or null if
// the stage never advanced. A failed creation still pushes null so indices stay aligned with the
// pool.
MTL::Fence* MetalCommandList::getBarrierStageFence(MetalBarrierStage stage) {
    if ((pendingBarrierStages & (1u << stage)) != 0) {
        pendingBarrierStages &= ~(1u << stage);
        fenceIndex[stage]++;
        std::vector<MTL::Fence*>& fences = stageFences[stage];
        if (fences.size() <= size_t(fenceIndex[stage])) {
            MTL::Fence* fence = device->mtl->newFence();
            if (fence == nullptr) {
                printMetalFailure("MTLDevice newFence");
            } else {
                char label[64];
                snprintf(label, sizeof(label), "%s Fence %d", stageName(stage), fenceIndex[stage]);
                fence->setLabel(metalString(label));
            }
            fences.push_back(fence);
        }
    }
    return fenceIndex[stage] < 0 ? nullptr : stageFences[stage][fenceIndex[stage]];
}

// For each source stage, waits on the fence index that setBarrier recorded for this destination;
// -1 or a null pool entry means nothing to wait on.
void MetalCommandList::barrierWait(MetalBarrierStage stage, MTL::CommandEncoder* encoder, EncoderType type) {
    for (uint32_t source = 0; source < MetalStageCount; source++) {
        const int32_t index = waitIndex[stage][source];
        MTL::Fence* fence = index >= 0 ? stageFences[source][index] : nullptr;
        if (fence == nullptr) {
            continue;
        }
        switch (type) {
        case EncoderType::Render:
            static_cast<MTL::RenderCommandEncoder*>(encoder)->waitForFence(fence, VertexAndFragment);
            break;
        case EncoderType::Blit: static_cast<MTL::BlitCommandEncoder*>(encoder)->waitForFence(fence); break;
        default: static_cast<MTL::ComputeCommandEncoder*>(encoder)->waitForFence(fence); break;
        }
    }
}

// Called as an encoder ends, so the fence is signalled after all of that encoder's work for the
// stage.
void MetalCommandList::barrierUpdate(MetalBarrierStage stage, MTL::CommandEncoder* encoder, EncoderType type) {
    MTL::Fence* fence = getBarrierStageFence(stage);
    if (fence == nullptr) {
        return;
    }
    switch (type) {
    case EncoderType::Render:
        static_cast<MTL::RenderCommandEncoder*>(encoder)->updateFence(fence, VertexAndFragment);
        break;
    case EncoderType::Blit: static_cast<MTL::BlitCommandEncoder*>(encoder)->updateFence(fence); break;
    default: static_cast<MTL::ComputeCommandEncoder*>(encoder)->updateFence(fence); break;
    }
}

// For each source stage in the mask, each destination and the source itself will wait on the
// source's current fence, which the encoders already ended have updated. Marking the source
// pending gives its next encoder a new fence, so the fence being waited on is never updated again.
// Example: after one compute encoder ended on fence 0, a Compute-to-Graphics barrier sets
// waitIndex[Graphics][Compute] to 0, and the next compute encoder updates fence 1. A source with
// index -1 yields no wait.
void MetalCommandList::setBarrier(uint32_t sourceStages, uint32_t destinationStages) {
    for (uint32_t source = 0; source < MetalStageCount; source++) {
        if ((sourceStages & (1u << source)) == 0) {
            continue;
        }
        for (uint32_t destination = 0; destination < MetalStageCount; destination++) {
            if (destination != source && (destinationStages & (1u << destination)) != 0) {
                waitIndex[destination][source] = fenceIndex[source];
            }
        }
        waitIndex[source][source] = fenceIndex[source];
        pendingBarrierStages |= 1u << source;
    }
}

// Each resource's previous stages become sources and its stages are replaced by the new ones, so
// the next barrier on it waits on this use. With no resources the call does nothing.
void MetalCommandList::barriers(uint32_t stages, const RenderBufferBarrier* bufferBarriers,
                                uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                uint32_t textureBarriersCount) {
    if (bufferBarriersCount == 0 && textureBarriersCount == 0) {
        return;
    }
    AutoreleaseScope scope;
    uint32_t sourceStages = 0;
    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        auto* buffer = static_cast<MetalBuffer*>(bufferBarriers[i].buffer);
        sourceStages |= buffer->barrierStages;
        buffer->barrierStages = stages;
    }
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = static_cast<ExtendedRenderTexture*>(textureBarriers[i].texture);
        sourceStages |= texture->barrierStages;
        texture->barrierStages = stages;
    }
    // The active encoder must end before setBarrier: it then updates the current fence that the
    // wait points at. Ending it later would advance to a new fence and leave the wait on an older
    // one. Pending clears are flushed for the same reason.
    endOtherEncoders(EncoderType::None);
    handlePendingClears();
    // Bits outside the known barrier stages are masked out of the destinations.
    setBarrier(sourceStages, stages & RenderBarrierStage::ALL);
}

// The arguments are threadgroup counts; the threads per group come from the bound compute
// pipeline. With no pipeline set, the encoder is still opened but nothing is dispatched.
void MetalCommandList::dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) {
    AutoreleaseScope scope;
    checkActiveComputeEncoder();
    if (activeComputeState == nullptr) {
        return;
    }
    computeEncoder->dispatchThreadgroups(MTL::Size::Make(threadGroupCountX, threadGroupCountY, threadGroupCountZ),
                                         MTL::Size::Make(activeComputeState->threadGroupSizeX,
                                                         activeComputeState->threadGroupSizeY,
                                                         activeComputeState->threadGroupSizeZ));
}

void MetalCommandList::traceRays(uint32_t, uint32_t, uint32_t, RenderBufferReference,
                                 const RenderShaderBindingGroupsInfo&) {}

// checkForUpdatesInGraphicsState needs the render encoder, so it runs only after the check
// succeeds.
void MetalCommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                     uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    AutoreleaseScope scope;
    if (!checkActiveRenderEncoder()) {
        return;
    }
    checkForUpdatesInGraphicsState();
    renderEncoder->drawPrimitives(primitiveType, startVertexLocation, vertexCountPerInstance, instanceCount,
                                  startInstanceLocation);
}

// The first index is turned into a byte offset: a view at offset 256 with 16-bit indices and
// startIndexLocation 10 reads from 256 + 10 * 2 = 276. The 64-bit product keeps large starts from
// wrapping.
void MetalCommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                            uint32_t startIndexLocation, int32_t baseVertexLocation,
                                            uint32_t startInstanceLocation) {
    AutoreleaseScope scope;
    if (!checkActiveRenderEncoder()) {
        return;
    }
    checkForUpdatesInGraphicsState();
    renderEncoder->drawIndexedPrimitives(primitiveType, indexCountPerInstance, indexType, indexBuffer,
                                         indexBufferOffset + uint64_t(indexElementSize) * startIndexLocation,
                                         instanceCount, baseVertexLocation, startInstanceLocation);
}

// Pipelines are compared by the address of their state block, so setting the same pipeline again
// marks nothing dirty. The primitive type is taken on every call.
void MetalCommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* metalPipeline = static_cast<const MetalPipeline*>(pipeline);
    if (metalPipeline->type == MetalPipeline::Type::Compute) {
        const MetalComputeStateBlock* state = &static_cast<const MetalComputePipeline*>(metalPipeline)->state;
        if (state != activeComputeState) {
            activeComputeState = state;
            computeDirty |= ComputeDirty::PIPELINE;
        }
    } else {
        const MetalRenderStateBlock* state = &static_cast<const MetalGraphicsPipeline*>(metalPipeline)->state;
        primitiveType = state->primitiveType;
        if (state != activeRenderState) {
            activeRenderState = state;
            graphicsDirty |= GraphicsDirty::PIPELINE | GraphicsDirty::DEPTH_BIAS | GraphicsDirty::DEPTH_STENCIL |
                             GraphicsDirty::RASTERIZER;
        }
    }
}

// The bound sets and push constants are laid out for the old layout, so all are dropped, and the
// push-constant cache is cleared so new ones are sent even if their bytes match.
void MetalCommandList::setLayout(const MetalPipelineLayout*& current, const RenderPipelineLayout* pipelineLayout,
                                 std::array<MetalDescriptorSet*, MetalMaxDescriptorSets>& sets) {
    current = static_cast<const MetalPipelineLayout*>(pipelineLayout);
    sets.fill(nullptr);
    pushConstants.clear();
    stateCache.pushConstants.clear();
}

// Setting the same layout again returns early and keeps the bound sets and push constants.
void MetalCommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    if (pipelineLayout == computeLayout) {
        return;
    }
    setLayout(computeLayout, pipelineLayout, computeSets);
    computeDirty |= ComputeDirty::DESCRIPTOR_SETS | ComputeDirty::PUSH_CONSTANTS;
    firstDirtyComputeSet = 0;
}

void MetalCommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    if (pipelineLayout == graphicsLayout) {
        return;
    }
    setLayout(graphicsLayout, pipelineLayout, graphicsSets);
    graphicsDirty |= GraphicsDirty::DESCRIPTOR_SETS | GraphicsDirty::PUSH_CONSTANTS;
    firstDirtyGraphicsSet = 0;
}

// Keeps one entry per push-constant range of the layout; each entry's bytes are sized up to a
// multiple of 16. A size of 0 writes the whole range. A missing layout or range index is reported
// and ignored.
void MetalCommandList::storePushConstants(const MetalPipelineLayout* layout, uint32_t rangeIndex, const void* data,
                                          uint32_t offset, uint32_t size) {
    if (layout == nullptr || rangeIndex >= layout->pushConstantRanges.size()) {
        fprintf(stderr, "Push constants of range %u set without a layout that has it.\n", rangeIndex);
        return;
    }
    const RenderPushConstantRange& range = layout->pushConstantRanges[rangeIndex];
    pushConstants.resize(layout->pushConstantRanges.size());
    PushConstantData& entry = pushConstants[rangeIndex];
    // For example a 20-byte range is stored in (20 + 15) / 16 * 16 = 32 bytes, zero-filled past
    // what is written.
    const uint32_t rounded = (range.size + 15) / 16 * 16;
    entry.data.resize(rounded, 0);
    const uint32_t bytes = size != 0 ? size : range.size;
    // Bytes past the range's rounded size would be written past the store.
    if (uint64_t(offset) + bytes <= rounded) {
        memcpy(entry.data.data() + offset, data, bytes);
    } else {
        fprintf(stderr, "Push constants of %u bytes at offset %u do not fit range %u of %u bytes.\n", bytes, offset,
                rangeIndex, range.size);
    }
    // Range metadata is stored even when the copy was refused, so the entry is sent with its
    // previous or zero bytes.
    entry.binding = range.binding;
    entry.set = range.set;
    entry.offset = range.offset;
    entry.size = rounded;
    entry.stageFlags = range.stageFlags;
}

void MetalCommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    storePushConstants(computeLayout, rangeIndex, data, offset, size);
    computeDirty |= ComputeDirty::PUSH_CONSTANTS;
}

void MetalCommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    storePushConstants(graphicsLayout, rangeIndex, data, offset, size);
    graphicsDirty |= GraphicsDirty::PUSH_CONSTANTS;
}

// Indices at or past MetalMaxDescriptorSets are ignored. firstDirtyComputeSet keeps the lowest
// changed index so binding restarts there; after a flush it is NoDirtySet, so the minimum picks
// the new index.
void MetalCommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    auto* set = static_cast<MetalDescriptorSet*>(descriptorSet);
    if (setIndex < MetalMaxDescriptorSets && computeSets[setIndex] != set) {
        computeSets[setIndex] = set;
        computeDirty |= ComputeDirty::DESCRIPTOR_SETS;
        firstDirtyComputeSet = std::min(firstDirtyComputeSet, setIndex);
    }
}

void MetalCommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    auto* set = static_cast<MetalDescriptorSet*>(descriptorSet);
    if (setIndex < MetalMaxDescriptorSets && graphicsSets[setIndex] != set) {
        graphicsSets[setIndex] = set;
        graphicsDirty |= GraphicsDirty::DESCRIPTOR_SETS;
        firstDirtyGraphicsSet = std::min(firstDirtyGraphicsSet, setIndex);
    }
}

void MetalCommandList::setGraphicsRootDescriptor(RenderBufferReference, uint32_t) {}

void MetalCommandList::setRaytracingPipelineLayout(const RenderPipelineLayout*) {}

void MetalCommandList::setRaytracingPushConstants(uint32_t, const void*, uint32_t, uint32_t) {}

void MetalCommandList::setRaytracingDescriptorSet(RenderDescriptorSet*, uint32_t) {}

// A null view leaves the current index buffer bound. R32_UINT selects 32-bit indices and any other
// format 16-bit; the element size feeds the start-offset math in drawIndexedInstanced. The offset
// is kept as 32 bits.
void MetalCommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        return;
    }
    const auto* buffer = static_cast<const MetalBuffer*>(view->buffer.ref);
    indexBuffer = buffer != nullptr ? buffer->mtl : nullptr;
    indexBufferOffset = static_cast<uint32_t>(view->buffer.offset);
    const bool wide = view->format == RenderFormat::R32_UINT;
    indexType = wide ? MTL::IndexTypeUInt32 : MTL::IndexTypeUInt16;
    indexElementSize = wide ? 4 : 2;
}

// Views that would land at or past MetalMaxVertexBuffers are dropped. A view with no buffer binds
// the device's null vertex buffer at offset 0, so the slot never stays empty. Each written slot
// sets its dirty bit: start 2 with 2 views sets bits 2 and 3.
void MetalCommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                        const RenderInputSlot*) {
    if (views == nullptr || viewCount == 0) {
        return;
    }
    for (uint32_t i = 0; i < viewCount && startSlot + i < MetalMaxVertexBuffers; i++) {
        const uint32_t slot = startSlot + i;
        const auto* buffer = static_cast<const MetalBuffer*>(views[i].buffer.ref);
        if (buffer != nullptr) {
            vertexBuffers[slot] = buffer->mtl;
            vertexBufferOffsets[slot] = static_cast<uint32_t>(views[i].buffer.offset);
        } else {
            vertexBuffers[slot] = static_cast<const MetalBuffer*>(device->nullVertexBuffer.get())->mtl;
            vertexBufferOffsets[slot] = 0;
        }
        dirtyVertexBuffers |= 1u << slot;
    }
}

// Viewports are marked dirty only when they differ from what the current encoder already has.
void MetalCommandList::setViewports(const RenderViewport* renderViewports, uint32_t count) {
    viewports.clear();
    for (uint32_t i = 0; i < count; i++) {
        const RenderViewport& v = renderViewports[i];
        viewports.push_back(MTL::Viewport{v.x, v.y, v.width, v.height, v.minDepth, v.maxDepth});
    }
    if (!sameList(viewports, stateCache.viewports, sameViewport)) {
        graphicsDirty |= GraphicsDirty::VIEWPORTS;
    }
}

// Scissors are always marked dirty; the comparison happens at flush time, after clamping to the
// framebuffer.
void MetalCommandList::setScissors(const RenderRect* rects, uint32_t count) {
    scissorRects.assign(rects, rects + count);
    graphicsDirty |= GraphicsDirty::SCISSORS;
}

// The old framebuffer's pass ends and its pending clears are flushed before the pointer changes,
// so clears never land on the new one. A null framebuffer makes later draws skip until another is
// set.
void MetalCommandList::setFramebuffer(const RenderFramebuffer* renderFramebuffer) {
    AutoreleaseScope scope;
    endOtherEncoders(EncoderType::Render);
    endActiveRenderEncoder();
    handlePendingClears();
    activeEncoderType = EncoderType::Render;
    framebuffer = static_cast<const MetalFramebuffer*>(renderFramebuffer);
    if (framebuffer == nullptr) {
        return;
    }
    graphicsDirty = GraphicsDirty::ALL;
    firstDirtyGraphicsSet = 0;
    dirtyVertexBuffers = AllVertexBuffers;
    // One load action and clear value per color attachment plus depth and stencil, all starting as
    // Load.
    const size_t positions = framebuffer->colorAttachments.size() + 2;
    loadActions.assign(positions, MTL::LoadActionLoad);
    clearValues.assign(positions, ClearValue());
    pendingClears = false;
}

// The stored values take effect only for pipelines with dynamicDepthBiasEnabled; others use the
// pipeline's own bias.
void MetalCommandList::setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) {
    dynamicDepthBias = depthBias;
    dynamicDepthBiasClamp = depthBiasClamp;
    dynamicSlopeScaledDepthBias = slopeScaledDepthBias;
    graphicsDirty |= GraphicsDirty::DEPTH_BIAS;
}

// Each group is sent only when its dirty bit is set and its value differs from the state cache,
// unless stateCacheInvalid forces every dirty group out. Groups that need a pipeline are skipped
// while none is set.
void MetalCommandList::checkForUpdatesInGraphicsState() {
    const bool force = stateCacheInvalid;
    MTL::RenderCommandEncoder* encoder = renderEncoder;
    const MetalRenderStateBlock* state = activeRenderState;
    if ((graphicsDirty & GraphicsDirty::PIPELINE) != 0 && state != nullptr &&
        (force || state->renderPipelineState != stateCache.renderPipelineState)) {
        encoder->setRenderPipelineState(state->renderPipelineState);
        stateCache.renderPipelineState = state->renderPipelineState;
    }
    if ((graphicsDirty & GraphicsDirty::DEPTH_STENCIL) != 0 && state != nullptr) {
        if (force || state->depthStencilState != stateCache.depthStencilState) {
            encoder->setDepthStencilState(state->depthStencilState);
            stateCache.depthStencilState = state->depthStencilState;
        }
        if (force || state->stencilReference != stateCache.stencilReference) {
            encoder->setStencilReferenceValue(state->stencilReference);
            stateCache.stencilReference = state->stencilReference;
        }
    }
    if ((graphicsDirty & GraphicsDirty::RASTERIZER) != 0 && state != nullptr) {
        if (force || state->cullMode != stateCache.cullMode) {
            encoder->setCullMode(state->cullMode);
            stateCache.cullMode = state->cullMode;
        }
        if (force || state->winding != stateCache.winding) {
            encoder->setFrontFacingWinding(state->winding);
            stateCache.winding = state->winding;
        }
        if (force || state->depthClipMode != stateCache.depthClipMode) {
            encoder->setDepthClipMode(state->depthClipMode);
            stateCache.depthClipMode = state->depthClipMode;
        }
    }
    if ((graphicsDirty & GraphicsDirty::DEPTH_BIAS) != 0) {
        const bool dynamic = state != nullptr && state->dynamicDepthBiasEnabled;
        // Without a pipeline the bias values are zero.
        const float bias = dynamic ? dynamicDepthBias : (state != nullptr ? state->depthBias : 0.0f);
        const float clamp = dynamic ? dynamicDepthBiasClamp : (state != nullptr ? state->depthBiasClamp : 0.0f);
        const float slope =
            dynamic ? dynamicSlopeScaledDepthBias : (state != nullptr ? state->slopeScaledDepthBias : 0.0f);
        if (force || bias != stateCache.depthBias || clamp != stateCache.depthBiasClamp ||
            slope != stateCache.slopeScale) {
            // Metal takes the slope scale before the clamp, unlike the stored order.
            encoder->setDepthBias(bias, slope, clamp);
            stateCache.depthBias = bias;
            stateCache.depthBiasClamp = clamp;
            stateCache.slopeScale = slope;
        }
    }
    // An empty viewport list leaves the encoder's current viewports in place.
    if ((graphicsDirty & GraphicsDirty::VIEWPORTS) != 0 && !viewports.empty() &&
        (force || !sameList(viewports, stateCache.viewports, sameViewport))) {
        encoder->setViewports(viewports.data(), viewports.size());
        stateCache.viewports = viewports;
    }
    if ((graphicsDirty & GraphicsDirty::SCISSORS) != 0 && !scissorRects.empty()) {
        std::vector<MTL::ScissorRect> scissors;
        for (const RenderRect& rect : scissorRects) {
            scissors.push_back(clampScissorRectIfNecessary(rect, framebuffer));
        }
        if (force || !sameList(scissors, stateCache.scissors, sameScissor)) {
            encoder->setScissorRects(scissors.data(), scissors.size());
            stateCache.scissors = scissors;
        }
    }
    // Each dirty slot is bound at MetalVertexBufferIndex plus its slot number.
    for (uint32_t slot = 0; slot < MetalMaxVertexBuffers; slot++) {
        if ((dirtyVertexBuffers & (1u << slot)) != 0) {
            encoder->setVertexBuffer(vertexBuffers[slot], vertexBufferOffsets[slot], MetalVertexBufferIndex + slot);
        }
    }
    dirtyVertexBuffers = 0;
    // Binding starts at the lowest changed set, and bound sets are gathered into encoderSets for
    // residency marks when the encoder ends.
    if ((graphicsDirty & GraphicsDirty::DESCRIPTOR_SETS) != 0) {
        if (graphicsLayout != nullptr) {
            graphicsLayout->bindDescriptorSets(encoder, graphicsSets.data(), MetalMaxDescriptorSets, false,
                                               firstDirtyGraphicsSet, encoderSets, device->residencySet != nullptr);
        }
        firstDirtyGraphicsSet = NoDirtySet;
    }
    // Each non-empty range is sent to the vertex and fragment stages named in its stage flags, at
    // the push-constant buffer index plus its binding.
    if ((graphicsDirty & GraphicsDirty::PUSH_CONSTANTS) != 0 &&
        (force || !(pushConstants == stateCache.pushConstants))) {
        for (const PushConstantData& entry : pushConstants) {
            if (entry.data.empty()) {
                continue;
            }
            if ((entry.stageFlags & RenderShaderStageFlag::VERTEX) != 0) {
                encoder->setVertexBytes(entry.data.data(), entry.data.size(),
                                        MetalPushConstantsBufferIndex + entry.binding);
            }
            if ((entry.stageFlags & RenderShaderStageFlag::PIXEL) != 0) {
                encoder->setFragmentBytes(entry.data.data(), entry.data.size(),
                                          MetalPushConstantsBufferIndex + entry.binding);
            }
        }
        stateCache.pushConstants = pushConstants;
    }
    // All dirty bits clear here, including groups skipped for lack of a pipeline; setPipeline sets
    // them again when a pipeline arrives.
    graphicsDirty = 0;
    stateCacheInvalid = false;
}

// Unlike the graphics path there is no force flag: the pipeline is compared with the cache, which
// a new encoder resets to null. Push constants are sent whenever dirty, without comparing against
// the cache.
void MetalCommandList::applyComputeState() {
    if ((computeDirty & ComputeDirty::PIPELINE) != 0 && activeComputeState != nullptr &&
        activeComputeState->state != stateCache.computePipelineState) {
        computeEncoder->setComputePipelineState(activeComputeState->state);
        stateCache.computePipelineState = activeComputeState->state;
    }
    if ((computeDirty & ComputeDirty::DESCRIPTOR_SETS) != 0) {
        if (computeLayout != nullptr) {
            computeLayout->bindDescriptorSets(computeEncoder, computeSets.data(), MetalMaxDescriptorSets, true,
                                              firstDirtyComputeSet, encoderSets, device->residencySet != nullptr);
        }
        firstDirtyComputeSet = NoDirtySet;
    }
    if ((computeDirty & ComputeDirty::PUSH_CONSTANTS) != 0) {
        for (const PushConstantData& entry : pushConstants) {
            // Only ranges flagged for the compute stage and holding bytes are sent.
            if ((entry.stageFlags & RenderShaderStageFlag::COMPUTE) != 0 && !entry.data.empty()) {
                computeEncoder->setBytes(entry.data.data(), entry.data.size(),
                                         MetalPushConstantsBufferIndex + entry.binding);
            }
        }
        stateCache.pushConstants = pushConstants;
    }
    computeDirty = 0;
}

} // namespace sorvo
