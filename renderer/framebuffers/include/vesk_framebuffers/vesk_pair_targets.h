#pragma once
// What drawing one framebuffer pair needs around the raster scene, shared by
// the frame state's render-to-RAM path and the workload thread: the pair's
// framebuffers and targets at its scale, bringing a target up to date with
// RDRAM and with the other kind of target before the pair draws, and stamping
// the framebuffers with what the pair drew.

#include <cstdint>
#include <memory>
#include <set>

#include "hlsl/vector.h"
#include "vesk_dl/vesk_framebuffer_pair.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_framebuffers/vesk_render_target_manager.h"

namespace Vesk {

class RasterShaderCache;
class ShaderLibrary;

// The format code framebuffers read and written as depth carry.
constexpr uint8_t DepthFramebufferFormat = 5;

struct PairTargets {
    // False when the pair drew nothing.
    bool drawable = false;
    Framebuffer* color = nullptr;
    Framebuffer* depth = nullptr;
    RenderTarget* colorTarget = nullptr;
    RenderTarget* depthTarget = nullptr;
    RenderFramebufferKey key;
    // N64 pixels: the colour width and the drawn area's bottom row; the
    // width of what was drawn (less than a row for one-row areas).
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t drawnWidth = 0;
    hlsl::float2 scale = {1.0f, 1.0f};
    // The pair at the scale, in target pixels.
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    uint32_t rawMisalignment = 0;
};

// The pair's framebuffers and targets at `scale` (made a fixed scale), and
// its size at that scale (targets are resized to cover it; they never
// shrink). Framebuffers taller than 1.5 VI images are drawn at half the scale
// when it is 2 or more.
PairTargets preparePairTargets(FramebufferManager& manager, RenderTargetManager& targets, const FramebufferPair& pair,
                               hlsl::float2 scale, uint32_t downsampleMultiplier, uint32_t viHeight,
                               const RenderTarget* overrideTarget, uint32_t targetIndexPlusOne);

// A drawable pair's targets brought to its size before it draws, with its
// framebuffers' native-target history reset: a target made again goes into
// `resized` and its framebuffer is read again from the top. A pair without
// depth draws with `spareDepth` (made on first use). Returns the depth target
// the pair draws with; it must follow the colour target's final size.
RenderTarget* resizePairTargets(RenderWorker* worker, PairTargets& t, RenderTargetManager& targets,
                                std::unique_ptr<RenderTarget>& spareDepth, std::set<RenderTarget*>& resized);

// The draw parameters of a drawable pair that do not depend on the frame.
FramebufferRenderer::DrawParams pairDrawParams(RenderWorker* worker, const PairTargets& t, RenderTarget* depth,
                                               RenderFramebufferManager& passes, Workload& workload,
                                               uint32_t pairIndex, RasterShaderCache* rasterShaderCache);

// Before a pair draws into a framebuffer's target: a changed framebuffer is
// cleared and read again; otherwise what the other kind of target last drew
// is converted into this one; then the rows not read from RDRAM this frame are
// taken from the workload's storage. A target that has read nothing yet is
// cleared first.
void refreshTarget(RenderWorker* worker, Framebuffer* fb, RenderTarget* target, RenderTargetManager& targets,
                   bool changed, uint8_t fmt, const FramebufferStorage& storage, FramebufferChangePool& pool,
                   uint32_t pairIndex, const ShaderLibrary& library);

// When the framebuffer was last written as the other kind of target, that
// target's last-written rectangle is copied into `target` (which must be
// of the other kind); true when it was. `ignoreOverrides` as for
// RenderTargetManager::get. The last write is left to the caller.
bool copyLastWrite(RenderWorker* worker, const Framebuffer* fb, RenderTarget* target, RenderTargetManager& targets,
                   bool ignoreOverrides, const ShaderLibrary& library);

// The draw data's GPU tiles [first, end) made from its call tiles and
// submitted to `uploader` (storage, the workload's GPU-tiles pair).
void uploadGPUTiles(RenderWorker* worker, FramebufferRenderer& renderer, Workload& workload, uint32_t first,
                    uint32_t end, FramebufferManager& manager, TextureCacheServices* cache, BufferUploader* uploader);

// After a pair drew: the framebuffer's last write is `type`, over the area at
// the scale, with that format and timestamp.
void stampWrite(Framebuffer* fb, FramebufferType type, const FixedRect& area, hlsl::float2 scale, uint8_t fmt,
                uint64_t timestamp);

} // namespace Vesk
