#pragma once

#include <vector>

#include "metal_common.h"

namespace sorvo {

struct MetalDevice;
struct ExtendedRenderTexture;
struct MetalTextureView;

struct MetalAttachment {
    // A device texture or a swap-chain drawable; with a view, the view's
    // texture.
    const ExtendedRenderTexture* texture = nullptr;
    const MetalTextureView* textureView = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    // Of the level rendered to: a view of level n is the texture's size at n.
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t sampleCount = 0;

    // The Metal texture to render to: the view's when there is one.
    MTL::Texture* getTexture() const;
};

// On Metal a framebuffer is a record of its attachments, from which each
// render pass is described.
struct MetalFramebuffer : RenderFramebuffer {
    bool depthAttachmentReadOnly = false;
    // The smallest attachment's size, so that every draw, clear and scissor
    // stays inside every target.
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<MetalAttachment> colorAttachments;
    MetalAttachment depthAttachment;
    uint32_t sampleCount = 0;
    MTL::SamplePosition samplePositions[16] = {};
    bool samplePositionsEnabled = false;

    MetalFramebuffer(MetalDevice* device, const RenderFramebufferDesc& desc);
    uint32_t getWidth() const override { return width; }
    uint32_t getHeight() const override { return height; }
    bool isValid() const override;
};

// The scissor of a rectangle: negative left and top start at 0, an inverted
// or empty rectangle is the empty scissor, and with a framebuffer the right
// and bottom edges stop at its size (a framebuffer of size 0 gives an empty
// scissor).
MTL::ScissorRect clampScissorRectIfNecessary(const RenderRect& rect, const MetalFramebuffer* framebuffer);

struct MetalQueryPool : RenderQueryPool {
    MetalDevice* device = nullptr;
    MTL::CounterSampleBuffer* counterSampleBuffer = nullptr;
    // The raw GPU timestamp counter readings; 0 until read back.
    std::vector<uint64_t> results;

    MetalQueryPool(MetalDevice* device, uint32_t queryCount);
    ~MetalQueryPool() override;
    void queryResults() override;
    const uint64_t* getResults() const override { return results.data(); }
    uint32_t getCount() const override { return static_cast<uint32_t>(results.size()); }
    bool isValid() const override { return counterSampleBuffer != nullptr; }
};

} // namespace sorvo
