// One display frame on the workload thread: the workloads of the current game
// frame drawn pair by pair into their targets at the frame's scale, with the
// framebuffer operations between them and the framebuffers stamped with what
// was drawn.

#include "vesk_framebuffers/vesk_queue_framebuffers.h"

#include <algorithm>

#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

// The target manager takes its multisampling and HDR flag here, before any target is created.
QueueFramebuffers::QueueFramebuffers(RenderWorker* worker, const ShaderLibrary* library,
                                     RasterShaderCache* rasterShaderCache, TextureCacheServices* textureCache,
                                     const sorvo::RenderMultisampling& multisampling)
    : library(library), rasterShaderCache(rasterShaderCache), textureCache(textureCache),
      passes(worker->device()), manager(library, &targets, textureCache), renderer(worker, library) {
    targets.setMultisampling(multisampling);
    targets.setUsesHDR(library->usesHDR);
}

// Passes go before the targets they are made of.
QueueFramebuffers::~QueueFramebuffers() { destroyAllTargets(); }

// Runs under recordsMutex. The dummy depth target and the interpolation targets are owned here
// rather than by targets, so they are released separately, before targets.destroyAll.
void QueueFramebuffers::destroyAllTargets() {
    std::lock_guard lock(recordsMutex);
    passes.destroyAll();
    manager.destroyAllTileCopies();
    dummyDepthTarget.reset();
    interpolationTargets.clear();
    targets.destroyAll();
}

bool QueueFramebuffers::isDisplayed(uint32_t address) {
    std::lock_guard lock(recordsMutex);
    const Framebuffer* fb = manager.findFramebuffer(address);
    return fb != nullptr && fb->displayed;
}

// Only grows the list and never shrinks it. New targets start at size 0 and are sized when
// something is resolved into them.
void QueueFramebuffers::ensureInterpolationTargets(uint32_t count) {
    std::lock_guard lock(recordsMutex);
    // Single-sampled: multisampled frames are resolved into them.
    while (interpolationTargets.size() < count) {
        interpolationTargets.push_back(std::make_unique<RenderTarget>(0, FramebufferType::Color,
                                                                      sorvo::RenderMultisampling(), targets.usesHDR));
    }
}

// Every target is destroyed because each was created with the old sample count. The renderer is
// updated afterwards.
void QueueFramebuffers::setMultisampling(const sorvo::RenderMultisampling& multisampling) {
    destroyAllTargets();
    targets.setMultisampling(multisampling);
    renderer.updateMultisampling();
}

// An interpolation target is installed as the override only for a 1-based index within range and
// single-sampled rendering. Draws to the frame's target key then land in it directly. With
// multisampling, recordPair resolves into it instead.
void QueueFramebuffers::beginFrame(const Frame& frame) {
    std::lock_guard lock(recordsMutex);
    manager.resetTracking();
    // Tile copies nothing used for a while go here too.
    manager.clearUsedTileCopies();
    overrideTarget = nullptr;
    const uint32_t index = frame.targetIndexPlusOne;
    if (index != 0 && index <= interpolationTargets.size() && targets.multisampling.sampleCount <= 1) {
        overrideTarget = interpolationTargets[index - 1].get();
        targets.setOverride(RenderTargetKey(frame.targetAddress, frame.targetWidth, frame.targetSiz,
                                            FramebufferType::Color),
                            overrideTarget);
    }
}

void QueueFramebuffers::prepareWorkload(const Frame& frame, Workload& workload, uint32_t gameCallLimit) {
    std::lock_guard lock(recordsMutex);
    RenderWorker* worker = frame.worker;
    resizedTargets.clear();
    depthFollows.clear();
    pairTargets.clear();
    pairCount = workload.framebufferPairCount();
    // A non-negative pair limit caps the count at limit + 1, so a limit of 2 allows at most 3
    // pairs.
    if (frame.framebufferPairLimit >= 0) pairCount = std::min(pairCount, uint32_t(frame.framebufferPairLimit) + 1);
    // Framebuffers the CPU overwrote go before the pairs take theirs, so no
    // pair holds one that is gone; a pair drawing at that address gets a new
    // one, read again from RDRAM.
    for (uint32_t k = 0; k < pairCount; k++) manager.performDiscards(workload.framebufferPair(k).startFbDiscards);

    for (uint32_t k = 0; k < pairCount; k++) {
        const FramebufferPair& pair = workload.framebufferPair(k);
        PairTargets& t = pairTargets.emplace_back(
            preparePairTargets(manager, targets, pair, frame.resolutionScale, frame.downsampleMultiplier,
                               workload.viFbSize.y, overrideTarget, frame.targetIndexPlusOne));
        // Non-drawable pairs still set up their start and end operations, using the frame's scale
        // in place of a pair scale.
        const hlsl::float2 scale = t.drawable ? t.scale : frame.resolutionScale;
        if (t.drawable) {
            RenderTarget* depth = resizePairTargets(worker, t, targets, dummyDepthTarget, resizedTargets);
            if (t.colorTarget != nullptr) depthFollows.emplace_back(t.colorTarget, depth);
        }
        manager.setupOperations(worker, pair.startFbOperations, scale, targets, &resizedTargets);
        manager.setupOperations(worker, pair.endFbOperations, scale, targets, &resizedTargets);
    }
    // After all pairs are set up, each depth target is resized again to its color target's size.
    // Any target whose resize reported true has its passes destroyed so that they are rebuilt.
    for (const auto& [color, depth] : depthFollows) {
        if (depth->resize(worker, color->width, color->height)) resizedTargets.insert(depth);
    }
    for (RenderTarget* target : resizedTargets) passes.destroyAllWithRenderTarget(target);

    // The texture cache lock taken here is released in finishWorkload, so the two calls must pair
    // up.
    if (textureCache != nullptr) textureCache->incrementLock();
    renderer.updateTextureCache(textureCache);
    manager.changePool.reset();
    manager.resetOperations();
    renderer.resetFramebuffers(worker, frame.ubershadersVisible, workload.ditherNoiseStrength, targets.multisampling);
    recordedFramebuffers = 0;

    // callsBefore counts the game calls of earlier drawable pairs, and each pair gets what remains
    // of the limit. For example, a limit of 10 with pairs of 6 and 7 calls gives 6 and 4, and
    // later pairs get 0.
    uint32_t callsBefore = 0;
    for (uint32_t k = 0; k < pairCount; k++) {
        const FramebufferPair& pair = workload.framebufferPair(k);
        const PairTargets& t = pairTargets[k];
        if (!t.drawable) continue;
        // Pairs without their own depth target draw with the dummy depth target that
        // resizePairTargets prepared.
        RenderTarget* depth = t.depthTarget != nullptr ? t.depthTarget : dummyDepthTarget.get();
        FramebufferRenderer::DrawParams params =
            pairDrawParams(worker, t, depth, passes, workload, k, rasterShaderCache);
        params.aspectRatioSource = frame.nativeAspect;
        params.aspectRatioTarget = frame.targetAspect;
        params.extendedOriginPercentage = frame.extAspectPercentage;
        const RenderTarget* main = t.colorTarget != nullptr ? t.colorTarget : t.depthTarget;
        params.horizontalMisalignment = main != nullptr ? float(main->rawMisalignment) : 0.0f;
        params.step = frame.step;
        params.ubershadersOnly = frame.ubershadersOnly;
        params.postBlendNoise = frame.postBlendNoise;
        params.postBlendNoiseNegative = frame.postBlendNoiseNegative;
        params.maxGameCalls = gameCallLimit > callsBefore ? std::min(pair.gameCallCount, gameCallLimit - callsBefore) : 0;
        callsBefore += pair.gameCallCount;
        renderer.addFramebuffer(params);
    }

    // The uploader list is rebuilt for each workload. The tiles uploader is added only when tiles
    // exist, and its count is the smaller of the two tile arrays. recordSetup in recordWorkload
    // consumes the list.
    uploaders.clear();
    DrawData& data = workload.drawData();
    if (!data.gpuTiles.empty() && frame.tilesUploader != nullptr) {
        const uint32_t count = uint32_t(std::min(data.gpuTiles.size(), data.callTiles.size()));
        uploadGPUTiles(worker, renderer, workload, 0, count, manager, textureCache, frame.tilesUploader);
        uploaders.push_back(frame.tilesUploader);
    }
    if (frame.interpolationUploaders != nullptr) {
        uploaders.insert(uploaders.end(), frame.interpolationUploaders->begin(), frame.interpolationUploaders->end());
    }
}

// Depends on pairTargets and pairCount from prepareWorkload for the same workload. Each pair
// records its start operations, its draw and its end operations, in pair order.
void QueueFramebuffers::recordWorkload(const Frame& frame, Workload& workload) {
    std::lock_guard lock(recordsMutex);
    RenderWorker* worker = frame.worker;
    renderer.endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers);
    renderer.recordSetup(worker, uploaders, frame.rspProcessor, frame.vertexProcessor, workload.outputBuffers);
    for (uint32_t k = 0; k < pairCount; k++) {
        const FramebufferPair& pair = workload.framebufferPair(k);
        const PairTargets& t = pairTargets[k];
        const hlsl::float2 scale = t.drawable ? t.scale : frame.resolutionScale;
        manager.recordOperations(worker, workload.framebufferChangePool(), &workload.framebufferStorage(),
                                 textureCache, pair.startFbOperations, targets, scale, k, workload.submissionId());
        if (t.drawable) recordPair(frame, workload, k);
        manager.recordOperations(worker, workload.framebufferChangePool(), &workload.framebufferStorage(),
                                 textureCache, pair.endFbOperations, targets, scale, k, workload.submissionId());
    }
}

void QueueFramebuffers::recordPair(const Frame& frame, Workload& workload, uint32_t k) {
    RenderWorker* worker = frame.worker;
    const FramebufferPair& pair = workload.framebufferPair(k);
    const PairTargets& t = pairTargets[k];
    FramebufferStorage& storage = workload.framebufferStorage();
    FramebufferChangePool& pool = workload.framebufferChangePool();
    if (t.color != nullptr) {
        refreshTarget(worker, t.color, t.colorTarget, targets, pair.colorChanged, pair.colorImage.fmt, storage, pool,
                      k, *library);
    }
    bool depthReloaded = false;
    bool depthWasColor = false;
    if (t.depth != nullptr && t.depthTarget != nullptr) {
        // Color is refreshed before depth. Depth counts as changed when the pair says so, or when
        // there is no color framebuffer and the color changed, which is the case where color and
        // depth share an address.
        const bool changed = pair.depthChanged || (t.color == nullptr && pair.colorChanged);
        depthReloaded = changed || t.depth->readHeight < t.depth->height;
        depthWasColor = t.depth->lastWriteType == FramebufferType::Color;
        refreshTarget(worker, t.depth, t.depthTarget, targets, changed, DepthFramebufferFormat, storage, pool, k, *library);
    }
    renderer.recordFramebuffer(worker, recordedFramebuffers++);
    // After the framebuffer is recorded, its color and depth textures move to shader-read layout.
    sorvo::RenderTextureBarrier readable[2];
    uint32_t count = 0;
    for (RenderTarget* target : {t.colorTarget, t.depthTarget}) {
        if (target != nullptr) readable[count++] = {target->texture.get(), sorvo::RenderTextureLayout::SHADER_READ};
    }
    worker->commandList()->barriers(sorvo::RenderBarrierStage::GRAPHICS, nullptr, 0, readable, count);

    const uint32_t index = frame.targetIndexPlusOne;
    // With multisampling, the frame's target pair has its color target resolved into the
    // interpolation target, which is first resized to match.
    if (int32_t(k) == frame.targetPairIndex && targets.multisampling.sampleCount > 1 && index != 0 &&
        index <= interpolationTargets.size() && t.colorTarget != nullptr) {
        RenderTarget* target = interpolationTargets[index - 1].get();
        target->resize(worker, t.colorTarget->width, t.colorTarget->height);
        target->resolveFromTarget(worker, t.colorTarget, *library);
    }

    // Both stamps share one timestamp. Depth is stamped when it was written, reloaded or last
    // written as color, or when there is no color framebuffer, in which case the color rect is the
    // area drawn.
    const uint64_t timestamp = manager.nextWriteTimestamp();
    if (t.color != nullptr) {
        stampWrite(t.color, FramebufferType::Color, pair.drawColorRect, t.scale, pair.colorImage.fmt, timestamp);
    }
    if (t.depth != nullptr && (pair.depthWrite || depthReloaded || depthWasColor || t.color == nullptr)) {
        stampWrite(t.depth, FramebufferType::Depth, t.color == nullptr ? pair.drawColorRect : pair.drawDepthRect,
                   t.scale, DepthFramebufferFormat, timestamp);
    }
}

void QueueFramebuffers::finishWorkload() {
    if (textureCache != nullptr) textureCache->decrementLock();
}

void QueueFramebuffers::endFrame(const Frame& frame) {
    std::lock_guard lock(recordsMutex);
    if (overrideTarget != nullptr) {
        // Removes the override with the same key built in beginFrame, so the frame must carry the
        // same address, width and siz.
        targets.removeOverride(
            RenderTargetKey(frame.targetAddress, frame.targetWidth, frame.targetSiz, FramebufferType::Color));
        overrideTarget = nullptr;
    }
    renderer.advanceFrame();
}

// The index here is zero-based, unlike targetIndexPlusOne, and an out-of-range index gives an
// empty image.
QueueFramebuffers::Image QueueFramebuffers::interpolationImage(uint32_t index) const {
    std::lock_guard lock(recordsMutex);
    Image image;
    if (index >= interpolationTargets.size()) return image;
    const RenderTarget* target = interpolationTargets[index].get();
    image.texture = target->texture.get();
    image.width = target->width;
    image.height = target->height;
    image.resolutionScale = target->resolutionScale;
    return image;
}

} // namespace Vesk
