#pragma once
// The high-resolution GPU image that stands for one emulated framebuffer: a
// colour or a depth target sized in render pixels (the framebuffer's size
// times the resolution scale), optionally multisampled, with its resolved
// copy, the passes that draw into it and the descriptor sets other passes read
// it through. Targets are owned by a render target manager and used by the
// thread recording the current frame; their owners serialise access.

#include <cstdint>
#include <memory>

#include "hlsl/vector.h"
#include "sorvo/render_format.h"
#include "sorvo/render_interface.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"
#include "vesk_programs/vesk_render_target_formats.h"

namespace Vesk {

struct FramebufferChange;
class ShaderLibrary;

// The kind of image a framebuffer or a target holds: 0 none, 1 colour, 2 depth.
enum class FramebufferType : uint32_t {
    None = 0,
    Color = 1,
    Depth = 2,
};

class RenderTarget : public RenderTargetFormats {
public:
    static constexpr uint64_t MaxDimension = 16384;

    // The size of a framebuffer at a scale, each side rounded to the nearest
    // pixel and kept within 1..MaxDimension, and the box filter's horizontal
    // misalignment when the scale is not square.
    static void computeScaledSize(uint32_t width, uint32_t height, hlsl::float2 scale, uint32_t& scaledWidth,
                                  uint32_t& scaledHeight, uint32_t& misalignmentX);
    // The horizontal scale that makes the scaled width a whole even number.
    static hlsl::float2 computeFixedResolutionScale(uint32_t width, hlsl::float2 scale);

    RenderTarget(uint32_t addressForName, FramebufferType type, const sorvo::RenderMultisampling& multisampling,
                 bool usesHDR);
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget();

    // Grows the textures to cover both sides (targets never shrink); false
    // when they already did.
    bool resize(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupColor(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDepth(RenderWorker* worker, uint32_t width, uint32_t height);
    void setupDummy(RenderWorker* worker);
    void setupColorFramebuffer(RenderWorker* worker);
    void setupResolveFramebuffer(RenderWorker* worker);
    void setupDepthFramebuffer(RenderWorker* worker);
    void releaseTextures();

    bool isEmpty() const { return texture == nullptr; }
    bool usesResolve() const { return resolvedTexture != nullptr; }
    sorvo::RenderTexture* getResolvedTexture() const;
    sorvo::RenderTextureView* getResolvedTextureView() const;
    void markForResolve() { markedForResolve = true; }

    void clearColorTarget(RenderWorker* worker);
    void clearDepthTarget(RenderWorker* worker);
    // Draws the flagged pixels of a change of `width` x `height` N64 pixels
    // from row `rowStart`, at the target's uniform scale.
    void copyFromChanges(RenderWorker* worker, const FramebufferChange* change, uint32_t width, uint32_t height,
                         uint32_t rowStart, const ShaderLibrary& library);
    // Converts a depth target into this colour target or a colour target into
    // this depth target over a rectangle of this target's pixels.
    void copyFromTarget(RenderWorker* worker, RenderTarget* source, uint32_t left, uint32_t top, uint32_t width,
                        uint32_t height, const ShaderLibrary& library);
    // Resolves the samples into the resolved texture when anything was drawn
    // since the last resolve.
    void resolveTarget(RenderWorker* worker, const ShaderLibrary& library);
    void recordRasterResolve(RenderWorker* worker, TextureCopyDescriptorSet* set, uint32_t x, uint32_t y, uint32_t w,
                             uint32_t h, const ShaderLibrary& library);
    // Resolves another, multisampled, target into this one and takes its
    // scale settings.
    void resolveFromTarget(RenderWorker* worker, RenderTarget* source, const ShaderLibrary& library);
    // Box-filters the resolved image by downsampleMultiplier.
    void downsampleTarget(RenderWorker* worker, const ShaderLibrary& library);

    std::unique_ptr<sorvo::RenderTexture> texture;
    std::unique_ptr<sorvo::RenderTexture> resolvedTexture;
    std::unique_ptr<sorvo::RenderTextureView> textureView;
    std::unique_ptr<sorvo::RenderTextureView> resolvedTextureView;
    std::unique_ptr<sorvo::RenderTexture> downsampledTexture;
    uint32_t downsampledMultiplier = 0;
    // The colour attachment of depth-only passes.
    std::unique_ptr<sorvo::RenderTexture> dummyTexture;
    std::unique_ptr<sorvo::RenderFramebuffer> framebuffer;
    std::unique_ptr<sorvo::RenderFramebuffer> resolveFramebuffer;
    sorvo::RenderMultisampling multisampling;
    sorvo::RenderFormat format = sorvo::RenderFormat::UNKNOWN;
    std::unique_ptr<RenderTargetCopyDescriptorSet> copySet;
    std::unique_ptr<TextureCopyDescriptorSet> tileCopySet;
    std::unique_ptr<TextureCopyDescriptorSet> resolveSet;
    std::unique_ptr<BoxFilterDescriptorSet> boxFilterSet;
    std::unique_ptr<FramebufferWriteDescriptorTextureSet> writeSet;
    uint32_t addressForName = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    // Incremented whenever the main texture is recreated.
    uint64_t textureRevision = 0;
    FramebufferType type = FramebufferType::None;
    hlsl::float2 resolutionScale = {1.0f, 1.0f};
    uint32_t downsampleMultiplier = 1;
    // The horizontal offset, in target pixels, of stretched elements drawn
    // into the target (what computeScaledSize gave before it became the box
    // filter's misalignment).
    uint32_t rawMisalignment = 0;
    uint32_t misalignmentX = 0;
    bool markedForResolve = false;
    bool usesHDR = false;
};

} // namespace Vesk
