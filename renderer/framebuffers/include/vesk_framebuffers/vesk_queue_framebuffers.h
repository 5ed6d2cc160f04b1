#pragma once
// The framebuffers, render targets and passes of the workload queue: the
// workload thread draws every display frame into them (and into the targets
// that stand in for the displayed framebuffer in interpolated frames), and the
// present thread shows them. The workload thread holds the shared frame lock
// while it records; the present thread takes it (or the target lock) around
// what it reads here, as the application's rings arrange.

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "vesk_base/vesk_vi.h"
#include "vesk_dl/vesk_services.h"
#include "vesk_framebuffers/vesk_framebuffer_manager.h"
#include "vesk_framebuffers/vesk_framebuffer_renderer.h"
#include "vesk_framebuffers/vesk_pair_targets.h"
#include "vesk_framebuffers/vesk_render_target_manager.h"

namespace Vesk {

class RasterShaderCache;
class ShaderLibrary;

class QueueFramebuffers {
public:
    // How a display frame is drawn.
    struct Frame {
        RenderWorker* worker = nullptr;
        // Carries the GPU tiles.
        BufferUploader* tilesUploader = nullptr;
        // Frame interpolation's: the uploaders whose copies follow the GPU
        // tiles', and the GPU processors that transform the workload's
        // vertices (the world-space one only when it runs this frame).
        const std::vector<BufferUploader*>* interpolationUploaders = nullptr;
        FrameProcessor* rspProcessor = nullptr;
        FrameProcessor* vertexProcessor = nullptr;
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        uint32_t downsampleMultiplier = 1;
        float nativeAspect = 4.0f / 3.0f;
        float targetAspect = 4.0f / 3.0f;
        float extAspectPercentage = 1.0f;
        bool postBlendNoise = false;
        bool postBlendNoiseNegative = false;
        bool ubershadersOnly = false;
        bool ubershadersVisible = false;
        // The displayed framebuffer's colour image, the pair that draws it
        // (-1 none) and the interpolation target standing in for it (index +
        // 1, 0 none).
        uint32_t targetAddress = 0;
        uint32_t targetWidth = 0;
        uint32_t targetSiz = 0;
        int32_t targetPairIndex = -1;
        uint32_t targetIndexPlusOne = 0;
        // The debugger's limit of pairs; negative for none.
        int32_t framebufferPairLimit = -1;
        float step = 0.0f;
    };

    // What a present shows.
    struct Shown {
        // No GPU framebuffer matches: the RDRAM copy is drawn.
        bool fromRDRAM = true;
        bool displayed = false;
        uint32_t fbWidth = 0;
        uint32_t address = 0;
    };

    struct Image {
        sorvo::RenderTexture* texture = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        uint32_t downsampleMultiplier = 1;
    };

    QueueFramebuffers(RenderWorker* worker, const ShaderLibrary* library, RasterShaderCache* rasterShaderCache,
                      TextureCacheServices* textureCache, const sorvo::RenderMultisampling& multisampling);
    ~QueueFramebuffers();

    // vesk_queue_framebuffers.cpp: the workload thread (recordsMutex is taken
    // inside, as by the present thread's calls).
    // Every pass, target, tile copy and interpolation target goes.
    void destroyAllTargets();
    bool isDisplayed(uint32_t address);
    void ensureInterpolationTargets(uint32_t count);
    void setMultisampling(const sorvo::RenderMultisampling& multisampling);
    void beginFrame(const Frame& frame);
    // Targets, operations' set-up, the texture lock, the scene of every
    // pair and the GPU tiles' upload.
    void prepareWorkload(const Frame& frame, Workload& workload, uint32_t gameCallLimit);
    // Into the worker's open list.
    void recordWorkload(const Frame& frame, Workload& workload);
    void waitForUploads() { renderer.waitForUploaders(); }
    // The GPU work of the workload is done.
    void finishWorkload();
    void endFrame(const Frame& frame);
    Image interpolationImage(uint32_t index) const;

    // vesk_present_framebuffers.cpp: the present thread.
    void performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                           const std::vector<FramebufferOperation>& operations, hlsl::float2 resolutionScale);
    void releaseOperations(FramebufferChangePool& pool, const std::vector<FramebufferOperation>& operations);
    // Which framebuffer a present shows; with skip buffering (mode 1) a newer
    // image the VI showed recently may stand in. Under the target lock.
    Shown chooseFramebuffer(const Present& present, const VIHistory& history, bool presentFromRDRAM,
                            int32_t presentationMode, const std::vector<uint32_t>& earlyPresentCandidates);
    // The chosen framebuffer's target made current, or the RDRAM copy drawn
    // into one; resolved or box-filtered for the VI pass.
    Image shownImage(RenderWorker* worker, const Present& present, const Shown& shown);

    const ShaderLibrary* library;
    RasterShaderCache* rasterShaderCache;
    TextureCacheServices* textureCache;
    RenderTargetManager targets;
    RenderFramebufferManager passes;
    FramebufferManager manager;
    FramebufferRenderer renderer;
    // The workload thread's change pool of tile-copy reads is the manager's;
    // this one takes the RDRAM image a present shows.
    FramebufferChangePool rdramChangePool;
    Framebuffer rdramFramebuffer;
    std::vector<std::unique_ptr<RenderTarget>> interpolationTargets;

private:
    void recordPair(const Frame& frame, Workload& workload, uint32_t pairIndex);

    // The framebuffer records, the targets and their map, and the
    // interpolation targets: the workload thread changes them while it
    // prepares and records a workload (not while the GPU runs it) and the
    // present thread reads them to choose and show an image, each inside one
    // of the public calls above, which take this lock. The present thread
    // takes no other lock while it holds it.
    mutable std::mutex recordsMutex;

    std::unique_ptr<RenderTarget> dummyDepthTarget;
    // Per workload being drawn: the pairs drawn and their targets.
    uint32_t pairCount = 0;
    std::vector<PairTargets> pairTargets;
    std::set<RenderTarget*> resizedTargets;
    std::vector<std::pair<RenderTarget*, RenderTarget*>> depthFollows;
    std::vector<BufferUploader*> uploaders;
    RenderTarget* overrideTarget = nullptr;
    uint32_t recordedFramebuffers = 0;
};

} // namespace Vesk
