/*
 * Turns a RenderFramebufferDesc into a record of Metal attachments, each carrying the size of the
 * mip level it targets and its sample count. From those attachments it derives the framebuffer's
 * size, sample count and custom sample positions. Scissor rectangles are clamped against that
 * size. Timestamp query pools draw samples from the device's timestamp counter set into a counter
 * sample buffer, and queryResults copies the resolved readings into the results vector.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "metal_device.h"
#include "metal_framebuffer.h"
#include "metal_resources.h"

namespace sorvo {

MTL::Texture* MetalAttachment::getTexture() const {
    // A view takes precedence because it selects the level and format being rendered to. With
    // neither a texture nor a view the result is null.
    if (textureView != nullptr) {
        return textureView->mtl;
    }
    return texture != nullptr ? texture->getTexture() : nullptr;
}

namespace {

// At least one of texture and view must be non-null, since the attachment's texture is
// dereferenced below. When a view is given, its own texture replaces the texture argument.
MetalAttachment makeAttachment(const RenderTexture* texture, const RenderTextureView* view) {
    MetalAttachment attachment;
    attachment.textureView = static_cast<const MetalTextureView*>(view);
    attachment.texture = attachment.textureView != nullptr ? attachment.textureView->texture
                                                           : static_cast<const ExtendedRenderTexture*>(texture);
    const RenderTextureDesc& desc = attachment.texture->desc;
    const uint32_t level = attachment.textureView != nullptr ? attachment.textureView->desc.mipSlice : 0;
    attachment.format = attachment.textureView != nullptr ? attachment.textureView->desc.format : desc.format;
    // The shift is capped at 31 because shifting a 32-bit value by 32 or more is undefined, and
    // the max keeps small levels at 1 pixel. For example, width 1000 gives 125 at level 3, and at
    // level 12 the shift gives 0, which becomes 1. Depth is not scaled by level.
    attachment.width = std::max(desc.width >> std::min(level, 31u), 1u);
    attachment.height = std::max(desc.height >> std::min(level, 31u), 1u);
    attachment.depth = desc.depth;
    attachment.sampleCount = desc.multisampling.sampleCount;
    return attachment;
}

} // namespace

MetalFramebuffer::MetalFramebuffer(MetalDevice*, const RenderFramebufferDesc& desc)
    : depthAttachmentReadOnly(desc.depthAttachmentReadOnly) {
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        // colorAttachmentViews may be null; when present, it is indexed in parallel with
        // colorAttachments.
        const RenderTextureView* view = desc.colorAttachmentViews != nullptr ? desc.colorAttachmentViews[i] : nullptr;
        colorAttachments.push_back(makeAttachment(desc.colorAttachments[i], view));
    }
    if (desc.depthAttachment != nullptr || desc.depthAttachmentView != nullptr) {
        depthAttachment = makeAttachment(desc.depthAttachment, desc.depthAttachmentView);
    }

    // The first colour attachment (else the depth attachment) gives the sample
    // count and positions; every attachment limits the size.
    std::vector<const MetalAttachment*> all;
    for (const MetalAttachment& attachment : colorAttachments) {
        // Pointers into colorAttachments are taken only after every push_back, so no later
        // reallocation can invalidate them.
        all.push_back(&attachment);
    }
    if (depthAttachment.texture != nullptr) {
        all.push_back(&depthAttachment);
    }
    if (all.empty()) {
        // With no attachments, width, height and sampleCount stay 0.
        return;
    }
    width = all.front()->width;
    height = all.front()->height;
    for (const MetalAttachment* attachment : all) {
        // For example, a 1920x1080 colour target with a 1280x720 depth target gives a 1280x720
        // framebuffer.
        width = std::min(width, attachment->width);
        height = std::min(height, attachment->height);
    }
    sampleCount = all.front()->sampleCount;
    const RenderMultisampling& multisampling = all.front()->texture->desc.multisampling;
    samplePositionsEnabled = sampleCount >= 2 && multisampling.sampleLocationsEnabled;
    for (uint32_t k = 0; samplePositionsEnabled && k < sampleCount && k < 16; k++) {
        const RenderMultisamplingLocation& location = multisampling.sampleLocations[k];
        // Each location is an offset from the pixel centre in sixteenths of a pixel, turned into a
        // position from the pixel corner. For example, x = -8 gives 0.0 and x = 7 gives 0.9375.
        // Only the first 16 samples fit the array.
        samplePositions[k] = MTL::SamplePosition::Make(0.5f + location.x / 16.0f, 0.5f + location.y / 16.0f);
    }
}

bool MetalFramebuffer::isValid() const {
    for (const MetalAttachment& attachment : colorAttachments) {
        if (!attachment.texture->isValid() ||
            (attachment.textureView != nullptr && !attachment.textureView->isValid())) {
            return false;
        }
    }
    return depthAttachment.texture == nullptr || depthAttachment.texture->isValid();
}

MTL::ScissorRect clampScissorRectIfNecessary(const RenderRect& rect, const MetalFramebuffer* framebuffer) {
    // The values are widened to int64_t so the subtractions below and the comparisons with the
    // unsigned framebuffer size stay signed and cannot overflow. For example, (-10,5)-(3000,2000)
    // on a 1920x1080 framebuffer becomes {0, 5, 1920, 1075}.
    const int64_t left = std::max(rect.left, 0);
    const int64_t top = std::max(rect.top, 0);
    int64_t right = std::max(rect.right, 0);
    int64_t bottom = std::max(rect.bottom, 0);
    if (framebuffer != nullptr) {
        right = std::min<int64_t>(right, framebuffer->width);
        bottom = std::min<int64_t>(bottom, framebuffer->height);
    }
    if (left >= right || top >= bottom) {
        return MTL::ScissorRect{0, 0, 0, 0};
    }
    return MTL::ScissorRect{NS::UInteger(left), NS::UInteger(top), NS::UInteger(right - left),
                            NS::UInteger(bottom - top)};
}

MetalQueryPool::MetalQueryPool(MetalDevice* device, uint32_t queryCount) : device(device), results(queryCount, 0) {
    if (device->timestampCounterSet == nullptr) {
        // Without a timestamp counter set, counterSampleBuffer stays null, so isValid is false and
        // queryResults does nothing. The results still hold queryCount zeros.
        fprintf(stderr, "MTLDevice newCounterSampleBufferWithDescriptor: failed with error the GPU has no "
                        "timestamp counter.\n");
        return;
    }
    AutoreleaseScope scope;
    MTL::CounterSampleBufferDescriptor* descriptor = MTL::CounterSampleBufferDescriptor::alloc()->init();
    descriptor->setCounterSet(device->timestampCounterSet);
    descriptor->setStorageMode(MTL::StorageModeShared);
    // One sample slot is reserved per query.
    descriptor->setSampleCount(queryCount);
    NS::Error* error = nullptr;
    counterSampleBuffer = device->mtl->newCounterSampleBuffer(descriptor, &error);
    descriptor->release();
    if (counterSampleBuffer == nullptr) {
        printMetalFailure("MTLDevice newCounterSampleBufferWithDescriptor:", error);
    }
}

MetalQueryPool::~MetalQueryPool() {
    if (counterSampleBuffer != nullptr) {
        AutoreleaseScope scope;
        counterSampleBuffer->release();
    }
}

// Resolves samples 0 to count-1 and copies no more bytes than either side holds. For example, 4
// queries copy at most 32 bytes, and shorter data leaves the later entries unchanged.
void MetalQueryPool::queryResults() {
    if (counterSampleBuffer == nullptr || results.empty()) {
        return;
    }
    AutoreleaseScope scope;
    NS::Data* data = counterSampleBuffer->resolveCounterRange(NS::Range::Make(0, results.size()));
    if (data == nullptr) {
        return;
    }
    memcpy(results.data(), data->bytes(), std::min<size_t>(data->length(), results.size() * sizeof(uint64_t)));
}

} // namespace sorvo
