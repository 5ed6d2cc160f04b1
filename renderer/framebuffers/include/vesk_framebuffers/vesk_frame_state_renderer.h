#pragma once
// The frame state's own GPU side: when the full sync renders a workload's
// pairs itself and writes them back to RDRAM, its render targets, passes,
// framebuffer renderer and spare depth target draw them here, on the
// "Framebuffer Graphics" worker. Gfx Thread only.

#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_framebuffers/vesk_pair_targets.h"
#include "vesk_framebuffers/vesk_render_target_manager.h"
#include "vesk_framebuffers/vesk_rsp_processor.h"

namespace Vesk {

class RasterShaderCache;
class ShaderLibrary;

class FrameStateRenderer : public FrameRendererServices {
public:
    struct Setup {
        RenderWorker* worker = nullptr;
        const ShaderLibrary* library = nullptr;
        RasterShaderCache* rasterShaderCache = nullptr;
        TextureCacheServices* textureCache = nullptr;
        // The frame state's manager (the one its RDP handlers use).
        FramebufferManager* manager = nullptr;
        const ConfigurationServices* configuration = nullptr;
        // The frame state's three uploaders: draw data, transforms, GPU tiles.
        BufferUploader* uploaders[3] = {};
        RDRAMView rdram;
        sorvo::RenderMultisampling multisampling;
    };

    explicit FrameStateRenderer(const Setup& setup);
    ~FrameStateRenderer() override;

    uint32_t sampleCount() const override { return targets.multisampling.sampleCount; }
    bool outputsHDR() const override;
    void updateMultisampling() override;
    // The vertices the workload added since the last call, transformed as
    // recorded (weights 0 and 1) before the next batch of pairs is drawn.
    void processRSP(RenderWorker* worker, Workload& workload) override;
    void prepareTargets(Workload& workload) override;
    void beginPairs(RenderWorker* worker, Workload& workload) override;
    void renderPairsToRAM(RenderWorker* worker, Workload& workload, uint32_t first, uint32_t end) override;
    void advanceFrame() override { renderer.advanceFrame(); }

    // The pattern updateMultisampling applies.
    void setMultisampling(const sorvo::RenderMultisampling& multisampling) { pendingMultisampling = multisampling; }
    // The frame state's manager, made over these targets.
    void setManager(FramebufferManager* manager) { setup.manager = manager; }

    RenderTargetManager targets;
    RenderFramebufferManager passes;
    FramebufferRenderer renderer;
    RSPProcessor rspProcessor;

private:
    // The drawn pairs' targets and which depth target follows which colour.
    void resizeDepthTargets(bool resize);

    Setup setup;
    sorvo::RenderMultisampling pendingMultisampling;
    std::unique_ptr<RenderTarget> spareDepthTarget;
    std::set<RenderTarget*> resizedTargets;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> colorDepthPairs;
    // One per pair of the workload, as prepared.
    std::vector<PairTargets> pairTargets;
    // GPU tiles made so far in this workload, and whether its uploads and
    // vertex work were recorded yet.
    uint32_t tilesMade = 0;
    uint32_t pairTilesEnd(Workload& workload, uint32_t first, uint32_t end) const;
    bool firstBatch = true;
    // processRSP ran and its dispatches are not recorded yet.
    bool rspPending = false;
    uint32_t nextPair = 0;
    uint32_t recordedFramebuffers = 0;
};

} // namespace Vesk
