/*
 * Records copy, resolve and timestamp commands on a MetalCommandList. Buffer and texture copies go
 * to the blit encoder that checkActiveBlitEncoder opens or reuses, so consecutive copies share one
 * encoder. A resolve of a whole texture into one of the same size runs as its own render pass
 * whose store action resolves the samples. Any other region is resolved by the device's compute
 * kernel on the resolve encoder, in 8×8 threadgroups. A timestamp is sampled on whichever open
 * encoder supports sampling; otherwise a one-off blit pass is used.
 */
#include <algorithm>
#include <cstdio>

#include "metal_commands.h"
#include "metal_device.h"
#include "metal_framebuffer.h"
#include "metal_resources.h"

namespace sorvo {

namespace {

// A plain downcast with no check: callers must pass this backend's objects.
const MetalBuffer* metalBuffer(const RenderBuffer* buffer) { return static_cast<const MetalBuffer*>(buffer); }

const ExtendedRenderTexture* metalTexture(const RenderTexture* texture) {
    return static_cast<const ExtendedRenderTexture*>(texture);
}

// The resolve kernel's parameters at compute buffer 0.
struct ResolveParameters {
    uint32_t dstOffset[2];
    uint32_t srcOffset[2];
    uint32_t resolveSize[2];
};
static_assert(sizeof(ResolveParameters) == 24);

} // namespace

void MetalCommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                        uint64_t size) {
    AutoreleaseScope scope;
    checkActiveBlitEncoder();
    // Both buffers are addressed from the offsets carried in their references.
    blitEncoder->copyFromBuffer(metalBuffer(srcBuffer.ref)->mtl, srcBuffer.offset, metalBuffer(dstBuffer.ref)->mtl,
                                dstBuffer.offset, size);
}

void MetalCommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    AutoreleaseScope scope;
    checkActiveBlitEncoder();
    const MetalBuffer* destination = metalBuffer(dstBuffer);
    const MetalBuffer* source = metalBuffer(srcBuffer);
    blitEncoder->pushDebugGroup(metalString("CopyBuffer"));
    // The whole destination, as far as the source reaches.
    blitEncoder->copyFromBuffer(source->mtl, 0, destination->mtl, 0,
                                std::min(destination->desc.size, source->desc.size));
    blitEncoder->popDebugGroup();
}

void MetalCommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    AutoreleaseScope scope;
    checkActiveBlitEncoder();
    blitEncoder->copyFromTexture(metalTexture(srcTexture)->getTexture(), metalTexture(dstTexture)->getTexture());
}

void MetalCommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                         const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                         uint32_t dstZ, const RenderBox* srcBox) {
    // Rejects texture-to-buffer copies (a footprint destination) and footprint-to-footprint
    // copies, leaving buffer-to-texture and texture-to-texture.
    if (dstLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT ||
        (srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT &&
         dstLocation.type != RenderTextureCopyType::SUBRESOURCE)) {
        fprintf(stderr, "copyTextureRegion: only buffer-to-texture and texture-to-texture copies exist on Metal.\n");
        return;
    }
    AutoreleaseScope scope;
    checkActiveBlitEncoder();
    const ExtendedRenderTexture* destination = metalTexture(dstLocation.texture);
    const MTL::Origin dstOrigin = MTL::Origin::Make(dstX, dstY, dstZ);
    if (srcLocation.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto& footprint = srcLocation.placedFootprint;
        // For block-compressed formats the element size is taken per 4×4 block.
        const uint32_t elementSize = RenderFormatSize(destination->desc.format);
        const bool blocks = RenderFormatIsBlockCompressed(destination->desc.format);
        // Rows are rowWidth wide, not width, so padded rows are stepped over. With rowWidth 10:
        // block-compressed with 16-byte blocks gives (10+3)/4 = 3 blocks × 16 = 48 bytes;
        // uncompressed with 4-byte elements gives 40 bytes.
        const uint64_t bytesPerRow =
            blocks ? uint64_t((footprint.rowWidth + 3) / 4) * elementSize : uint64_t(footprint.rowWidth) * elementSize;
        // An image is its rows times bytesPerRow. Height 10 in blocks gives 3 block rows, so 3 ×
        // 48 = 144 bytes.
        const uint64_t bytesPerImage = bytesPerRow * (blocks ? (footprint.height + 3) / 4 : footprint.height);
        blitEncoder->pushDebugGroup(metalString("CopyTextureRegion"));
        // Depth slices are read bytesPerImage apart, starting at the location's offset.
        blitEncoder->copyFromBuffer(metalBuffer(srcLocation.buffer)->mtl, srcLocation.offset, bytesPerRow,
                                    bytesPerImage, MTL::Size::Make(footprint.width, footprint.height, footprint.depth),
                                    destination->getTexture(), dstLocation.subresource.arrayIndex,
                                    dstLocation.subresource.mipLevel, dstOrigin);
        blitEncoder->popDebugGroup();
        return;
    }
    const ExtendedRenderTexture* source = metalTexture(srcLocation.texture);
    const uint32_t level = srcLocation.subresource.mipLevel;
    // The default size shifts each dimension by the level, with the shift capped at 31 so it stays
    // defined, and floors it at 1. A width of 100 gives 12 at level 3 and 1 at level 7.
    MTL::Origin srcOrigin = MTL::Origin::Make(0, 0, 0);
    // Without a box, the whole source level.
    MTL::Size srcSize = MTL::Size::Make(std::max(source->desc.width >> std::min(level, 31u), 1u),
                                        std::max(source->desc.height >> std::min(level, 31u), 1u),
                                        std::max(source->desc.depth >> std::min(level, 31u), 1u));
    if (srcBox != nullptr) {
        // right, bottom and back are exclusive, so each size is the plain difference.
        srcOrigin = MTL::Origin::Make(srcBox->left, srcBox->top, srcBox->front);
        srcSize =
            MTL::Size::Make(srcBox->right - srcBox->left, srcBox->bottom - srcBox->top, srcBox->back - srcBox->front);
    }
    blitEncoder->copyFromTexture(source->getTexture(), srcLocation.subresource.arrayIndex, level, srcOrigin, srcSize,
                                 destination->getTexture(), dstLocation.subresource.arrayIndex,
                                 dstLocation.subresource.mipLevel, dstOrigin);
}

void MetalCommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    AutoreleaseScope scope;
    // The open render encoder and every other encoder are ended, and pending whole-target clears
    // are flushed first. This way their load actions land before this pass reads the source.
    endOtherEncoders(EncoderType::Render);
    endActiveRenderEncoder();
    handlePendingClears();
    activeEncoderType = EncoderType::Render;
    MTL::RenderPassDescriptor* pass = MTL::RenderPassDescriptor::renderPassDescriptor();
    auto* attachment = pass->colorAttachments()->object(0);
    attachment->setTexture(metalTexture(srcTexture)->getTexture());
    // Loading keeps the source's samples. The multisample-resolve store action writes them into
    // the destination when the pass ends, without any draw.
    attachment->setLoadAction(MTL::LoadActionLoad);
    attachment->setStoreAction(MTL::StoreActionMultisampleResolve);
    attachment->setResolveTexture(metalTexture(dstTexture)->getTexture());
    MTL::RenderCommandEncoder* encoder = commandBuffer->renderCommandEncoder(pass);
    encoder->setLabel(metalString("Resolve Texture Encoder"));
    // A resolve is copy work: it waits for what the barriers before it named
    // and is waited for by the copy stage's next users.
    barrierWait(MetalStageCopy, encoder, EncoderType::Render);
    barrierUpdate(MetalStageCopy, encoder, EncoderType::Render);
    // A stage-boundary timestamp pass waits on timestampFence, so updating it here keeps such a
    // timestamp after this resolve.
    encoder->updateFence(timestampFence,
                         static_cast<MTL::RenderStages>(MTL::RenderStageVertex | MTL::RenderStageFragment));
    encoder->endEncoding();
    // Marks the list as having work, which makes a later timestamp pass wait on timestampFence.
    encodedWork = true;
}

void MetalCommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                            const RenderTexture* srcTexture, const RenderRect* srcRect,
                                            RenderResolveMode) {
    const RenderTextureDesc& dst = metalTexture(dstTexture)->desc;
    const RenderTextureDesc& src = metalTexture(srcTexture)->desc;
    const bool wholeSource =
        srcRect == nullptr || (srcRect->left == 0 && srcRect->top == 0 && uint32_t(srcRect->right) == src.width &&
                               uint32_t(srcRect->bottom) == src.height);
    // Only an unshifted resolve of the whole source into an equal-size target takes the
    // render-pass path. For example, 1920×1080 into 1920×1080 at (0, 0) goes there, while the same
    // resolve with dstX 8 goes to the compute kernel.
    if (dst.width == src.width && dst.height == src.height && dstX == 0 && dstY == 0 && wholeSource) {
        resolveTexture(dstTexture, srcTexture);
        return;
    }
    AutoreleaseScope scope;
    checkActiveResolveEncoder();
    // Without the kernel's pipeline state nothing is dispatched, though the resolve encoder opened
    // above stays active.
    if (device->resolveComputePipelineState == nullptr) {
        return;
    }
    ResolveParameters parameters = {};
    parameters.dstOffset[0] = dstX;
    parameters.dstOffset[1] = dstY;
    // Without a rectangle, the source offset stays at the zero the initialiser gave it and the
    // whole source is resolved.
    if (srcRect != nullptr) {
        parameters.srcOffset[0] = uint32_t(srcRect->left);
        parameters.srcOffset[1] = uint32_t(srcRect->top);
        parameters.resolveSize[0] = uint32_t(srcRect->right - srcRect->left);
        parameters.resolveSize[1] = uint32_t(srcRect->bottom - srcRect->top);
    } else {
        parameters.resolveSize[0] = src.width;
        parameters.resolveSize[1] = src.height;
    }
    // Source at texture 0, destination at texture 1 and the parameters at buffer 0.
    resolveEncoder->setTexture(metalTexture(srcTexture)->getTexture(), 0);
    resolveEncoder->setTexture(metalTexture(dstTexture)->getTexture(), 1);
    resolveEncoder->setBytes(&parameters, sizeof(parameters), 0);
    // The group counts round up. A 100×60 region gives 13×8 groups, covering 104×64 threads.
    resolveEncoder->dispatchThreadgroups(
        MTL::Size::Make((parameters.resolveSize[0] + 7) / 8, (parameters.resolveSize[1] + 7) / 8, 1),
        MTL::Size::Make(8, 8, 1));
}

void MetalCommandList::buildBottomLevelAS(const RenderAccelerationStructure*, RenderBufferReference,
                                          const RenderBottomLevelASBuildInfo&) {}

void MetalCommandList::buildTopLevelAS(const RenderAccelerationStructure*, RenderBufferReference, RenderBufferReference,
                                       const RenderTopLevelASBuildInfo&) {}

void MetalCommandList::discardTexture(const RenderTexture*) {}

void MetalCommandList::resetQueryPool(const RenderQueryPool*, uint32_t, uint32_t) {}

void MetalCommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    MTL::CounterSampleBuffer* samples = static_cast<const MetalQueryPool*>(queryPool)->counterSampleBuffer;
    // A pool without a counter sample buffer records nothing.
    if (samples == nullptr) {
        return;
    }
    AutoreleaseScope scope;
    const MTL::Device* mtl = device->mtl;
    // An operating system without the question counts as no support.
    const bool answers = metalAnswers(mtl, "supportsCounterSampling:");
    auto supports = [mtl, answers](MTL::CounterSamplingPoint point) {
        return answers && mtl->supportsCounterSampling(point);
    };
    // An open compute encoder is preferred; otherwise the open resolve encoder is used.
    MTL::ComputeCommandEncoder* compute = computeEncoder != nullptr ? computeEncoder : resolveEncoder;
    // The order of preference is: open compute encoder at dispatch boundaries, open render encoder
    // at draw boundaries, a blit encoder (opened if needed) at blit boundaries, then a dedicated
    // pass at stage boundaries. With none supported, nothing is written.
    if (compute != nullptr && supports(MTL::CounterSamplingPointAtDispatchBoundary)) {
        // Passing true asks Metal to take the sample only after the encoder's earlier commands.
        compute->sampleCountersInBuffer(samples, queryIndex, true);
    } else if (renderEncoder != nullptr && supports(MTL::CounterSamplingPointAtDrawBoundary)) {
        renderEncoder->sampleCountersInBuffer(samples, queryIndex, true);
    } else if (supports(MTL::CounterSamplingPointAtBlitBoundary)) {
        checkActiveBlitEncoder();
        blitEncoder->sampleCountersInBuffer(samples, queryIndex, true);
    } else if (supports(MTL::CounterSamplingPointAtStageBoundary)) {
        // EncoderType::None ends every open encoder before the sampling pass begins.
        endOtherEncoders(EncoderType::None);
        MTL::BlitPassDescriptor* pass = MTL::BlitPassDescriptor::blitPassDescriptor();
        auto* attachment = pass->sampleBufferAttachments()->object(0);
        attachment->setSampleBuffer(samples);
        // The pass's start and end samples both target the same query index.
        attachment->setStartOfEncoderSampleIndex(queryIndex);
        attachment->setEndOfEncoderSampleIndex(queryIndex);
        MTL::BlitCommandEncoder* encoder = commandBuffer->blitCommandEncoder(pass);
        encoder->setLabel(metalString("Timestamp Query Encoder"));
        // Every encoder ended before updated this fence, so the sample follows
        // all earlier work.
        if (encodedWork) {
            encoder->waitForFence(timestampFence);
        }
        // A pass must hold some work to be sampled.
        encoder->fillBuffer(static_cast<const MetalBuffer*>(device->nullVertexBuffer.get())->mtl, NS::Range::Make(0, 1),
                            0);
        // The pass updates no stage fence, so it adds no dependency for later encoders.
        encoder->endEncoding();
    }
}

} // namespace sorvo
