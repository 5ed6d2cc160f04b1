#pragma once
// The application's frame services over the framebuffer layer: the frame
// state's framebuffer manager and frame renderer, the raster shader cache, the
// texture cache and manager, and the workload queue's framebuffers drawn by the
// workload thread and shown by the present thread. Which thread calls what is
// FrameServices' contract.

#include <atomic>
#include <memory>

#include "vesk_app/vesk_frame_services.h"
#include "vesk_framebuffers/vesk_framebuffer_layer.h"
#include "vesk_interpolation/vesk_frame_interpolation.h"

namespace Vesk {

class FramebufferFrameServices : public FrameServices {
public:
    void setup(const Setup& setup) override;
    FramebufferManagerServices* framebufferManager() override;
    FrameRendererServices* frameRenderer() override;
    TextureCacheServices* textureCache() override;
    TextureManagerServices* textureManager() override;
    RasterShaderCacheServices* rasterShaderCache() override;
    std::shared_ptr<FramebufferStorage> createFramebufferStorage() override;
    std::shared_ptr<FramebufferChangePool> createFramebufferChangePool() override;
    void resetWorkloadStorage(WorkloadSlot& workload) override;
    sorvo::RenderMultisampling multisamplingPattern(uint32_t sampleCount, bool sampleLocations) override;
    uint32_t sampleCount() const override { return samples.load(std::memory_order_acquire); }
    void destroyShaderCache() override;
    void updateMultisampling(const sorvo::RenderMultisampling& pattern) override;

    void destroyAllTargets() override;
    void setGameFrame(WorkloadQueue& queue, uint32_t current, uint32_t slot) override;
    GameFrameMatch matchGameFrames(WorkloadQueue& queue, uint32_t current, uint32_t previous, RenderWorker* worker,
                                   BufferUploader* uploader) override;
    bool isDisplayed(uint32_t address) override;
    void ensureInterpolationTargets(uint32_t count) override;
    void beginFrame(const FrameRequest& request) override;
    void prepareWorkload(const FrameRequest& request, WorkloadSlot& workload, uint32_t gameCallLimit) override;
    void recordWorkload(const FrameRequest& request, WorkloadSlot& workload,
                        sorvo::RenderCommandList* commandList) override;
    void waitForUploads() override;
    void finishWorkload(WorkloadSlot& workload) override;
    void endFrame(const FrameRequest& request) override;

    void performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                           const std::vector<FramebufferOperation>& operations,
                           hlsl::float2 resolutionScale) override;
    void releaseOperations(FramebufferChangePool& pool, const std::vector<FramebufferOperation>& operations) override;
    ShownFramebuffer chooseFramebuffer(const PresentChoice& choice) override;
    PresentImage shownImage(RenderWorker* worker, const Present& present) override;
    PresentImage interpolationImage(uint32_t index) override;

    // Null before setup.
    FramebufferLayer* layer() const { return framebufferLayer.get(); }
    FrameInterpolation* interpolation() const { return frameInterpolation.get(); }

private:
    QueueFramebuffers::Frame frameOf(const FrameRequest& request) const;
    static FrameInterpolation::Frame interpolationFrameOf(const FrameRequest& request);
    static PresentImage presentImageOf(const QueueFramebuffers::Image& image);

    std::unique_ptr<FramebufferLayer> framebufferLayer;
    // Made at set-up on the workload thread's worker; used on the workload
    // thread only.
    std::unique_ptr<FrameInterpolation> frameInterpolation;
    // Written at set-up and on multisampling changes (queues idle); read by
    // every thread.
    std::atomic<uint32_t> samples{1};
    // Present thread: what chooseFramebuffer picked for shownImage.
    QueueFramebuffers::Shown shown;
    // The application's F4 switch (set means replacements off); flipped on the
    // main thread, read on the workload thread at each display frame.
    const std::atomic<bool>* textureDeveloperFlag = nullptr;
};

} // namespace Vesk
