#pragma once
// What the application, the workload thread and the present thread need of the
// layers that hold the game's images: emulated framebuffers and render targets
// with their managers, game frames and their matching, the frame renderer with
// its processors, the raster shader cache and the texture cache. The
// application calls them through this interface only; NoFrameServices stands
// for none of them being there: no framebuffer is ever displayed, nothing is
// drawn, no game frames are matched and targets are never multisampled.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "hlsl/vector.h"
#include "sorvo/render_interface.h"
#include "vesk_app/vesk_frame_pacing.h"
#include "vesk_base/vesk_vi.h"
#include "vesk_dl/vesk_device_render_worker.h"
#include "vesk_dl/vesk_framebuffer_services.h"
#include "vesk_dl/vesk_services.h"

namespace Vesk {

class ShaderLibrary;
class WorkloadSlot;

class FrameServices {
public:
    // What game-frame matching hands on to the frame renderer.
    struct GameFrameMatch {
        bool velocitiesUploaded = false;
        bool tilesModified = false;
        bool lookAtsModified = false;
    };

    // A framebuffer by its colour image.
    struct FramebufferKey {
        uint32_t address = 0;
        uint32_t width = 0;
        uint32_t siz = 0;
    };

    // One display frame drawn on the workload thread.
    struct FrameRequest {
        RenderWorker* worker = nullptr;
        // The ring whose workloads the game frames are made of.
        WorkloadQueue* queue = nullptr;
        // The workload thread's three uploaders: GPU tiles go through the
        // third, game-frame matching used the second.
        BufferUploader* uploaders[3] = {};
        uint32_t currentGameFrame = 0;
        uint32_t previousGameFrame = 0;
        const WorkloadConfiguration* configuration = nullptr;
        float curWeight = 1.0f;
        float prevWeight = 0.0f;
        // Duration of the display frame in seconds.
        float step = 0.0f;
        // The displayed framebuffer, the pair that draws it (-1 for none) and
        // the interpolation target that stands in for it (index + 1, 0 none).
        FramebufferKey target;
        int32_t targetPairIndex = -1;
        uint32_t targetIndexPlusOne = 0;
        GameFrameMatch match;
        // The debugger's limits; negative means none.
        int32_t framebufferPairLimit = -1;
        int32_t drawCallLimit = -1;
    };

    // The image the present thread draws through the VI renderer.
    struct PresentImage {
        sorvo::RenderTexture* texture = nullptr;
        // Size of the texture in pixels.
        uint32_t width = 0;
        uint32_t height = 0;
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        uint32_t downsampleMultiplier = 1;
    };

    // The framebuffer a present shows.
    struct ShownFramebuffer {
        // No framebuffer of the GPU matches: the RDRAM copy is shown.
        bool fromRDRAM = true;
        // The workload thread hands this framebuffer's interpolated frames to
        // the present thread through the frame-progress table.
        bool displayed = false;
        // Width of the VI's framebuffer, for the VI history.
        uint32_t fbWidth = 0;
    };

    // What the present thread knows when it chooses the image.
    struct PresentChoice {
        const Present* present = nullptr;
        const VIHistory* history = nullptr;
        bool presentFromRDRAM = false;
        // EnhancementConfiguration::PresentationMode.
        int32_t presentationMode = 0;
        // Read under the shared resources' targetMutex.
        const std::vector<uint32_t>* earlyPresentCandidates = nullptr;
    };

    // What the application hands over once the device, the workers and the
    // shader library exist.
    struct Setup {
        sorvo::RenderInterface* renderInterface = nullptr;
        sorvo::RenderDevice* device = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        sorvo::RenderMultisampling multisampling;
        bool usesHDR = false;
        // The texture cache's GPU lanes.
        DeviceRenderWorker* textureDirectWorker = nullptr;
        DeviceRenderWorker* textureCopyWorker = nullptr;
        // Raster shader cache threads, in its constructor's order.
        uint32_t shaderThreadsFirst = 1;
        uint32_t shaderThreadsSecond = 1;
        uint32_t textureStreamThreads = 1;
        // Byte budget of loaded replacement textures.
        uint64_t replacementPoolBytes = 0;
        // The texture cache's developer switch (F4), flipped by the
        // application; read by the frame renderer when it refreshes its
        // texture list.
        const std::atomic<bool>* textureDeveloperFlag = nullptr;
        // What the frame state's own frame renderer draws with: its worker
        // ("Framebuffer Graphics"), its three uploaders (draw data,
        // transforms, GPU tiles), the configuration and RDRAM.
        RenderWorker* framebufferGraphicsWorker = nullptr;
        BufferUploader* stateUploaders[3] = {};
        const ConfigurationServices* configuration = nullptr;
        RDRAMView rdram;
        // The workload thread's worker ("Workload Graphics").
        RenderWorker* workloadGraphicsWorker = nullptr;
    };

    virtual ~FrameServices() = default;

    // Set-up and multisampling changes (Gfx Thread, queue threads idle).
    // Builds the raster shader cache and the texture cache and gives the render
    // targets their multisampling and colour format.
    virtual void setup(const Setup& setup) = 0;

    // What the display-list front end reaches of these layers; null when the
    // layer is not there, and then no display list can be interpreted.
    virtual FramebufferManagerServices* framebufferManager() = 0;
    virtual FrameRendererServices* frameRenderer() = 0;
    virtual TextureCacheServices* textureCache() = 0;
    virtual TextureManagerServices* textureManager() = 0;
    virtual RasterShaderCacheServices* rasterShaderCache() = 0;
    // A workload's framebuffer storage and change pool, and the present ring's
    // pool; reset when a workload begins. Null without the framebuffer layer.
    virtual std::shared_ptr<FramebufferStorage> createFramebufferStorage() = 0;
    virtual std::shared_ptr<FramebufferChangePool> createFramebufferChangePool() = 0;
    virtual void resetWorkloadStorage(WorkloadSlot& workload) = 0;
    virtual sorvo::RenderMultisampling multisamplingPattern(uint32_t sampleCount, bool sampleLocations) = 0;
    // The render targets' sample count; read by every thread.
    virtual uint32_t sampleCount() const = 0;
    // Waits for and drops every specialised raster shader.
    virtual void destroyShaderCache() = 0;
    // Rebuilds what depends on the multisampling pattern, after every frame in
    // flight was marked finished.
    virtual void updateMultisampling(const sorvo::RenderMultisampling& pattern) = 0;

    // Workload thread.
    // After a resize or a user change, under targetMutex: every render
    // framebuffer, render target, tile copy and interpolation target goes.
    virtual void destroyAllTargets() = 0;
    // Game frame `current` (0 or 1) is made of the workload in the slot; it is
    // matched against game frame `previous` when frames are interpolated.
    virtual void setGameFrame(WorkloadQueue& queue, uint32_t current, uint32_t slot) = 0;
    virtual GameFrameMatch matchGameFrames(WorkloadQueue& queue, uint32_t current, uint32_t previous,
                                           RenderWorker* worker, BufferUploader* uploader) = 0;
    // Whether the framebuffer at the address exists and is the one displayed;
    // under targetMutex.
    virtual bool isDisplayed(uint32_t address) = 0;
    virtual void ensureInterpolationTargets(uint32_t count) = 0;
    // A display frame: begin, then per workload of the current game frame
    // prepare (targets, processors, texture lock, uploads submitted), record
    // into the worker's open list, wait for the uploads before it executes,
    // finish once the GPU is done; then end.
    virtual void beginFrame(const FrameRequest& request) = 0;
    virtual void prepareWorkload(const FrameRequest& request, WorkloadSlot& workload, uint32_t gameCallLimit) = 0;
    virtual void recordWorkload(const FrameRequest& request, WorkloadSlot& workload,
                                sorvo::RenderCommandList* commandList) = 0;
    virtual void waitForUploads() = 0;
    virtual void finishWorkload(WorkloadSlot& workload) = 0;
    virtual void endFrame(const FrameRequest& request) = 0;

    // Present thread.
    // A present's operations, with the changes in the present ring's pool;
    // the caller holds frameMutex.
    virtual void performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                   const std::vector<FramebufferOperation>& operations,
                                   hlsl::float2 resolutionScale) = 0;
    // Releases what a present's operations held once it was shown.
    virtual void releaseOperations(FramebufferChangePool& pool,
                                   const std::vector<FramebufferOperation>& operations) = 0;
    virtual ShownFramebuffer chooseFramebuffer(const PresentChoice& choice) = 0;
    // The chosen framebuffer's target, or the RDRAM copy drawn into one; a null
    // texture when there is nothing to show. The caller holds frameMutex when
    // the framebuffer is not displayed, and does not ask for a displayed one
    // while multisampled frames of its workload may still be drawn into it.
    virtual PresentImage shownImage(RenderWorker* worker, const Present& present) = 0;
    virtual PresentImage interpolationImage(uint32_t index) = 0;
};

// vesk_no_frame_services.cpp
class NoFrameServices : public FrameServices {
public:
    void setup(const Setup&) override {}
    FramebufferManagerServices* framebufferManager() override { return nullptr; }
    FrameRendererServices* frameRenderer() override { return nullptr; }
    TextureCacheServices* textureCache() override { return nullptr; }
    TextureManagerServices* textureManager() override { return nullptr; }
    RasterShaderCacheServices* rasterShaderCache() override { return nullptr; }
    std::shared_ptr<FramebufferStorage> createFramebufferStorage() override { return nullptr; }
    std::shared_ptr<FramebufferChangePool> createFramebufferChangePool() override { return nullptr; }
    void resetWorkloadStorage(WorkloadSlot&) override {}
    sorvo::RenderMultisampling multisamplingPattern(uint32_t sampleCount, bool sampleLocations) override;
    uint32_t sampleCount() const override { return 1; }
    void destroyShaderCache() override {}
    void updateMultisampling(const sorvo::RenderMultisampling&) override {}
    void destroyAllTargets() override {}
    void setGameFrame(WorkloadQueue&, uint32_t, uint32_t) override {}
    GameFrameMatch matchGameFrames(WorkloadQueue&, uint32_t, uint32_t, RenderWorker*, BufferUploader*) override {
        return {};
    }
    bool isDisplayed(uint32_t) override { return false; }
    void ensureInterpolationTargets(uint32_t) override {}
    void beginFrame(const FrameRequest&) override {}
    void prepareWorkload(const FrameRequest&, WorkloadSlot&, uint32_t) override {}
    void recordWorkload(const FrameRequest&, WorkloadSlot&, sorvo::RenderCommandList*) override {}
    void waitForUploads() override {}
    void finishWorkload(WorkloadSlot&) override {}
    void endFrame(const FrameRequest&) override {}
    void performOperations(RenderWorker*, FramebufferChangePool&, const std::vector<FramebufferOperation>&,
                           hlsl::float2) override {}
    void releaseOperations(FramebufferChangePool&, const std::vector<FramebufferOperation>&) override {}
    ShownFramebuffer chooseFramebuffer(const PresentChoice& choice) override;
    PresentImage shownImage(RenderWorker*, const Present&) override { return {}; }
    PresentImage interpolationImage(uint32_t) override { return {}; }
};

} // namespace Vesk
