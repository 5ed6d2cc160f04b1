/*
 * Implements the frame-service interface over a FramebufferLayer and a FrameInterpolation. setup
 * builds both from one Setup record, and the service accessors return null until the layer exists.
 * The per-frame calls translate a FrameRequest into the layer queue's Frame or the interpolation
 * Frame and forward it. A display frame runs beginFrame, then for each workload prepareWorkload,
 * recordWorkload, waitForUploads and finishWorkload, and ends with endFrame. chooseFramebuffer
 * keeps its result in shown, which shownImage reads later.
 */
#include "vesk_app/vesk_framebuffer_frame_services.h"

#include <algorithm>

#include "vesk_app/vesk_workload.h"
#include "vesk_programs/vesk_raster_shader.h"

namespace Vesk {

void FramebufferFrameServices::setup(const Setup& setup) {
    FramebufferLayer::Setup layer;
    layer.renderInterface = setup.renderInterface;
    layer.library = setup.shaderLibrary;
    layer.multisampling = setup.multisampling;
    layer.textureDirectWorker = setup.textureDirectWorker;
    layer.textureCopyWorker = setup.textureCopyWorker;
    // The layer's shader threads come from the first pool and its ubershader threads from the
    // second.
    layer.shaderThreads = setup.shaderThreadsFirst;
    layer.ubershaderThreads = setup.shaderThreadsSecond;
    layer.textureStreamThreads = setup.textureStreamThreads;
    layer.replacementPoolBytes = setup.replacementPoolBytes;
    layer.stateWorker = setup.framebufferGraphicsWorker;
    // All three state uploaders are copied by index, keeping their order.
    for (uint32_t i = 0; i < 3; i++) layer.stateUploaders[i] = setup.stateUploaders[i];
    layer.configuration = setup.configuration;
    layer.rdram = setup.rdram;
    layer.workloadWorker = setup.workloadGraphicsWorker;
    framebufferLayer = std::make_unique<FramebufferLayer>(layer);
    frameInterpolation = std::make_unique<FrameInterpolation>(setup.workloadGraphicsWorker);
    textureDeveloperFlag = setup.textureDeveloperFlag;
    // The count is stored with release ordering only after the layer is built; updateMultisampling
    // stores it the same way after updating the layer.
    samples.store(setup.multisampling.sampleCount, std::memory_order_release);
}

FramebufferManagerServices* FramebufferFrameServices::framebufferManager() {
    // Each of these five accessors returns null before setup; otherwise it hands out a pointer
    // owned by the layer.
    return framebufferLayer != nullptr ? framebufferLayer->stateManager.get() : nullptr;
}

FrameRendererServices* FramebufferFrameServices::frameRenderer() {
    return framebufferLayer != nullptr ? framebufferLayer->stateRenderer.get() : nullptr;
}

TextureCacheServices* FramebufferFrameServices::textureCache() {
    return framebufferLayer != nullptr ? framebufferLayer->textureCache.get() : nullptr;
}

TextureManagerServices* FramebufferFrameServices::textureManager() {
    return framebufferLayer != nullptr ? framebufferLayer->textureManager.get() : nullptr;
}

RasterShaderCacheServices* FramebufferFrameServices::rasterShaderCache() {
    // The raster shader cache is a direct member of the layer, so its address is returned.
    return framebufferLayer != nullptr ? &framebufferLayer->rasterShaderCache : nullptr;
}

// Each call returns new storage with its own owner; resetWorkloadStorage empties an existing one
// rather than replacing it.
std::shared_ptr<FramebufferStorage> FramebufferFrameServices::createFramebufferStorage() {
    return std::make_shared<FramebufferStorage>();
}

std::shared_ptr<FramebufferChangePool> FramebufferFrameServices::createFramebufferChangePool() {
    return std::make_shared<FramebufferChangePool>();
}

void FramebufferFrameServices::resetWorkloadStorage(WorkloadSlot& workload) {
    // Either pointer may be null, so each is checked on its own.
    if (workload.fbStorage != nullptr) workload.fbStorage->reset();
    if (workload.fbChangePool != nullptr) workload.fbChangePool->reset();
}

sorvo::RenderMultisampling FramebufferFrameServices::multisamplingPattern(uint32_t sampleCount,
                                                                          bool sampleLocations) {
    return RasterShader::generateMultisamplingPattern(sampleCount, sampleLocations);
}

void FramebufferFrameServices::destroyShaderCache() {
    if (framebufferLayer == nullptr) return;
    // Waits for the cache's pending work before destroying it, so no work in flight meets
    // destroyed shaders.
    framebufferLayer->rasterShaderCache.waitForAll();
    framebufferLayer->rasterShaderCache.destroyAll();
}

void FramebufferFrameServices::updateMultisampling(const sorvo::RenderMultisampling& pattern) {
    if (framebufferLayer != nullptr) framebufferLayer->updateMultisampling(pattern);
    // The count is stored even before setup, when there is no layer to update.
    samples.store(pattern.sampleCount, std::memory_order_release);
}

void FramebufferFrameServices::destroyAllTargets() {
    if (framebufferLayer != nullptr) framebufferLayer->queue->destroyAllTargets();
}

void FramebufferFrameServices::setGameFrame(WorkloadQueue& queue, uint32_t current, uint32_t slot) {
    if (frameInterpolation != nullptr) frameInterpolation->setGameFrame(queue, current, slot);
}

FrameServices::GameFrameMatch FramebufferFrameServices::matchGameFrames(WorkloadQueue& queue, uint32_t current,
                                                                        uint32_t previous, RenderWorker* worker,
                                                                        BufferUploader* uploader) {
    // Without interpolation, a value-initialized match is returned.
    if (frameInterpolation == nullptr) return {};
    const GameFrame::MatchResult match =
        frameInterpolation->matchGameFrames(queue, current, previous, worker, uploader);
    return {match.velocitiesUploaded, match.tilesModified, match.lookAtsModified};
}

bool FramebufferFrameServices::isDisplayed(uint32_t address) {
    return framebufferLayer != nullptr && framebufferLayer->queue->isDisplayed(address);
}

void FramebufferFrameServices::ensureInterpolationTargets(uint32_t count) {
    if (framebufferLayer != nullptr) framebufferLayer->queue->ensureInterpolationTargets(count);
}

QueueFramebuffers::Frame FramebufferFrameServices::frameOf(const FrameRequest& request) const {
    QueueFramebuffers::Frame frame;
    frame.worker = request.worker;
    // Index 2 of the request's uploaders feeds tiles here; interpolationFrameOf takes index 1 for
    // the match.
    frame.tilesUploader = request.uploaders[2];
    if (frameInterpolation != nullptr) {
        frame.interpolationUploaders = &frameInterpolation->uploaders();
        frame.rspProcessor = frameInterpolation->rspFrameProcessor();
        frame.vertexProcessor = frameInterpolation->vertexFrameProcessor();
    }
    // Without a workload configuration, the Frame keeps its own defaults for scale, aspect and
    // noise.
    if (const WorkloadConfiguration* configuration = request.configuration) {
        frame.resolutionScale = configuration->resolutionScale;
        // A multiplier below 1, e.g. 0 or -2, becomes 1 before the unsigned cast, so it cannot
        // wrap to a huge value.
        frame.downsampleMultiplier = uint32_t(std::max(configuration->downsampleMultiplier, 1));
        frame.nativeAspect = configuration->nativeAspect;
        frame.targetAspect = configuration->targetAspect;
        frame.extAspectPercentage = configuration->extAspectPercentage;
        frame.postBlendNoise = configuration->postBlendNoise;
        frame.postBlendNoiseNegative = configuration->postBlendNoiseNegative;
    }
    frame.targetAddress = request.target.address;
    frame.targetWidth = request.target.width;
    frame.targetSiz = request.target.siz;
    frame.targetPairIndex = request.targetPairIndex;
    frame.targetIndexPlusOne = request.targetIndexPlusOne;
    frame.framebufferPairLimit = request.framebufferPairLimit;
    frame.step = request.step;
    return frame;
}

FrameInterpolation::Frame FramebufferFrameServices::interpolationFrameOf(const FrameRequest& request) {
    FrameInterpolation::Frame frame;
    frame.worker = request.worker;
    frame.queue = request.queue;
    frame.currentGameFrame = request.currentGameFrame;
    frame.previousGameFrame = request.previousGameFrame;
    frame.curWeight = request.curWeight;
    frame.prevWeight = request.prevWeight;
    if (request.configuration != nullptr) frame.aspectRatioScale = request.configuration->aspectRatioScale;
    frame.match = {request.match.velocitiesUploaded, request.match.tilesModified, request.match.lookAtsModified};
    frame.matchUploader = request.uploaders[1];
    return frame;
}

// The cameras, transforms, tiles and look-ats of the frame are computed and
// uploaded before anything is drawn.
void FramebufferFrameServices::beginFrame(const FrameRequest& request) {
    // The frame renderers pick the switch up when they next copy the slot table.
    if (textureDeveloperFlag != nullptr) {
        // A set developer flag disables texture replacements; the flag is read once per frame with
        // relaxed ordering.
        framebufferLayer->textureCache->setReplacementsEnabled(!textureDeveloperFlag->load(std::memory_order_relaxed));
    }
    // Interpolation begins only for requests that carry a queue, while the layer's queue begins
    // the frame in every case.
    if (request.queue != nullptr) frameInterpolation->beginFrame(interpolationFrameOf(request));
    framebufferLayer->queue->beginFrame(frameOf(request));
}

// The workload's vertices at the frame's weights: screen space always, world
// space once the previous game frame was matched.
void FramebufferFrameServices::prepareWorkload(const FrameRequest& request, WorkloadSlot& workload,
                                               uint32_t gameCallLimit) {
    // Both Frame records are rebuilt from the request on every call, since nothing is kept from
    // beginFrame.
    frameInterpolation->prepareWorkload(interpolationFrameOf(request), workload);
    framebufferLayer->queue->prepareWorkload(frameOf(request), workload, gameCallLimit);
}

void FramebufferFrameServices::recordWorkload(const FrameRequest& request, WorkloadSlot& workload,
                                              sorvo::RenderCommandList*) {
    // The command-list argument is ignored; the queue records through the worker that frameOf
    // copies from the request.
    framebufferLayer->queue->recordWorkload(frameOf(request), workload);
}

// From here on the calls forward without checking for the layer, so setup must have run first.
void FramebufferFrameServices::waitForUploads() { framebufferLayer->queue->waitForUploads(); }

void FramebufferFrameServices::finishWorkload(WorkloadSlot&) { framebufferLayer->queue->finishWorkload(); }

void FramebufferFrameServices::endFrame(const FrameRequest& request) {
    framebufferLayer->queue->endFrame(frameOf(request));
}

void FramebufferFrameServices::performOperations(RenderWorker* worker, FramebufferChangePool& pool,
                                                 const std::vector<FramebufferOperation>& operations,
                                                 hlsl::float2 resolutionScale) {
    framebufferLayer->queue->performOperations(worker, pool, operations, resolutionScale);
}

void FramebufferFrameServices::releaseOperations(FramebufferChangePool& pool,
                                                 const std::vector<FramebufferOperation>& operations) {
    framebufferLayer->queue->releaseOperations(pool, operations);
}

FrameServices::ShownFramebuffer FramebufferFrameServices::chooseFramebuffer(const PresentChoice& choice) {
    // A static empty list serves when no early-present candidates are given, so the queue always
    // receives a reference.
    static const std::vector<uint32_t> none;
    // The full choice is kept in shown for shownImage; callers get only its RDRAM flag, displayed
    // flag and width.
    shown = framebufferLayer->queue->chooseFramebuffer(
        *choice.present, *choice.history, choice.presentFromRDRAM, choice.presentationMode,
        choice.earlyPresentCandidates != nullptr ? *choice.earlyPresentCandidates : none);
    return {shown.fromRDRAM, shown.displayed, shown.fbWidth};
}

FrameServices::PresentImage FramebufferFrameServices::presentImageOf(const QueueFramebuffers::Image& image) {
    return {image.texture, image.width, image.height, image.resolutionScale, image.downsampleMultiplier};
}

FrameServices::PresentImage FramebufferFrameServices::shownImage(RenderWorker* worker, const Present& present) {
    // Reads the choice saved by the last chooseFramebuffer, so that call has to come first.
    return presentImageOf(framebufferLayer->queue->shownImage(worker, present, shown));
}

FrameServices::PresentImage FramebufferFrameServices::interpolationImage(uint32_t index) {
    // Converts the queue's interpolation image at the given index into the same PresentImage form
    // that shownImage returns.
    return presentImageOf(framebufferLayer->queue->interpolationImage(index));
}

} // namespace Vesk
