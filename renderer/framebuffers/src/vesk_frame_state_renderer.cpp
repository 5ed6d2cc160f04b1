/*
 * Renders a workload's framebuffer pairs at native scale in batches and writes the results back
 * into RDRAM. prepareTargets resets the batch state and sizes each pair's targets. beginPairs
 * resets the change pool, the worker and the renderer's framebuffers, and processRSP marks RSP
 * work for the next batch. Each renderPairsToRAM call sets up its pairs' framebuffer operations,
 * records their draws, new tile data and operations, executes and waits on the worker, then copies
 * the drawn rows to RAM. tilesMade, firstBatch and rspPending carry state from one batch to the
 * next, and nextPair records where the last batch ended.
 */
#include "vesk_framebuffers/vesk_frame_state_renderer.h"

#include <algorithm>

#include "vesk_programs/vesk_raster_shader_cache.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

namespace {

// Scale 1 in both axes, as every target here is at native resolution.
const hlsl::float2 NativeScale = {1.0f, 1.0f};

// The rows [top, bottom) an area covers, within the framebuffer.
std::pair<uint32_t, uint32_t> drawnRows(const FixedRect& area, const Framebuffer* fb) {
    // Example: top -5 and bottom 300 on a 240-row framebuffer give [0, 240); a top of 250 is
    // pulled down to the clamped bottom, giving the empty range [240, 240).
    const uint32_t top = uint32_t(std::max(area.top(false), 0));
    const uint32_t bottom = uint32_t(std::clamp<int32_t>(area.bottom(true), 0, int32_t(fb->height)));
    return {std::min(top, bottom), bottom};
}

} // namespace

FrameStateRenderer::FrameStateRenderer(const Setup& setup)
    : passes(setup.worker->device()), renderer(setup.worker, setup.library), rspProcessor(setup.worker->device()),
      setup(setup),
      pendingMultisampling(setup.multisampling) {
    targets.setMultisampling(setup.multisampling);
    targets.setUsesHDR(setup.library->usesHDR);
}

// Passes go before the targets they are made of.
FrameStateRenderer::~FrameStateRenderer() {
    passes.destroyAll();
    spareDepthTarget.reset();
    targets.destroyAll();
}

bool FrameStateRenderer::outputsHDR() const { return setup.library->usesHDR; }

void FrameStateRenderer::updateMultisampling() {
    // Passes and targets were built for the old sample count, so all of them go, passes first as
    // in the destructor, along with the spare depth target.
    passes.destroyAll();
    targets.destroyAll();
    targets.setMultisampling(pendingMultisampling);
    spareDepthTarget.reset();
    renderer.updateMultisampling();
}

void FrameStateRenderer::resizeDepthTargets(bool resize) {
    if (resize) {
        // Each depth target follows its color target's size, and only a real resize adds it to
        // resizedTargets.
        for (const auto& [color, depth] : colorDepthPairs) {
            if (depth->resize(setup.worker, color->width, color->height)) resizedTargets.insert(depth);
        }
    }
    // Passes that draw into any resized target are destroyed, including targets added earlier by
    // resizePairTargets or setupOperations; the set is then emptied for the next use.
    for (RenderTarget* target : resizedTargets) passes.destroyAllWithRenderTarget(target);
    resizedTargets.clear();
}

void FrameStateRenderer::processRSP(RenderWorker* worker, Workload& workload) {
    // Weights 0 and 1 take the current frame as is. Nothing is recorded here: rspPending hands the
    // processor to the next batch's recordSetup.
    rspProcessor.process(
        {worker, &workload.drawData(), &workload.drawBuffers, &workload.outputBuffers, 0.0f, 1.0f});
    rspPending = true;
}

void FrameStateRenderer::prepareTargets(Workload& workload) {
    // Clears all per-workload batch state, so it must run before a workload's first
    // renderPairsToRAM.
    resizedTargets.clear();
    colorDepthPairs.clear();
    pairTargets.clear();
    tilesMade = 0;
    firstBatch = true;
    nextPair = 0;
    for (uint32_t p = 0; p < workload.framebufferPairCount(); p++) {
        PairTargets& t = pairTargets.emplace_back(preparePairTargets(*setup.manager, targets,
                                                                     workload.framebufferPair(p), NativeScale, 1, 0,
                                                                     nullptr, 0));
        // Pairs that cannot be drawn still keep an entry, so pairTargets stays indexed by pair
        // number.
        if (!t.drawable) continue;
        RenderTarget* depth = resizePairTargets(setup.worker, t, targets, spareDepthTarget, resizedTargets);
        // Only pairs with a color target have their depth resized to it in resizeDepthTargets.
        if (t.colorTarget != nullptr) colorDepthPairs.emplace_back(t.colorTarget, depth);
    }
    resizeDepthTargets(true);
}

void FrameStateRenderer::beginPairs(RenderWorker* worker, Workload& workload) {
    // Marks every pooled change unused so this workload can reuse its textures.
    workload.framebufferChangePool().reset();
    worker->begin();
    setup.manager->resetOperations();
    renderer.resetFramebuffers(worker, false, workload.ditherNoiseStrength, targets.multisampling);
    recordedFramebuffers = 0;
}

// The end of the call tiles of pairs [first, end): calls keep their tiles in
// order, so it is the furthest end of any of their calls.
uint32_t FrameStateRenderer::pairTilesEnd(Workload& workload, uint32_t first, uint32_t end) const {
    // Starting at tilesMade keeps the result from falling below the tiles already made. Example:
    // with tilesMade 10 and calls covering tiles 4 to 6 and 12 to 15 (tileIndex 12, tileCount 4),
    // the result is 16.
    uint32_t tilesEnd = tilesMade;
    for (uint32_t p = first; p < end; p++) {
        const FramebufferPair& pair = workload.framebufferPair(p);
        for (uint32_t j = 0; j < pair.projectionCount; j++) {
            const Projection& projection = pair.projections[j];
            for (uint32_t c = 0; c < projection.gameCallCount; c++) {
                const DrawCall& call = projection.gameCalls[c].callDesc;
                tilesEnd = std::max(tilesEnd, call.tileIndex + call.tileCount);
            }
        }
    }
    return tilesEnd;
}

void FrameStateRenderer::renderPairsToRAM(RenderWorker* worker, Workload& workload, uint32_t first, uint32_t end) {
    FramebufferManager& manager = *setup.manager;
    const ShaderLibrary& library = *setup.library;
    // Clamped so that a batch past the prepared pairs stops at the last one.
    end = std::min(end, uint32_t(pairTargets.size()));
    for (uint32_t p = first; p < end; p++) {
        const FramebufferPair& pair = workload.framebufferPair(p);
        // Setup runs for every pair of the batch before any draw is recorded, since it may resize
        // targets; the resulting set is applied once below.
        manager.setupOperations(worker, pair.startFbOperations, NativeScale, targets, &resizedTargets);
        manager.setupOperations(worker, pair.endFbOperations, NativeScale, targets, &resizedTargets);
    }
    resizeDepthTargets(!resizedTargets.empty());

    const uint64_t submission = workload.submissionId();
    for (uint32_t p = first; p < end; p++) {
        const PairTargets& t = pairTargets[p];
        if (!t.drawable) continue;
        // A pair without its own depth target draws with the shared spare.
        RenderTarget* depth = t.depthTarget != nullptr ? t.depthTarget : spareDepthTarget.get();
        FramebufferRenderer::DrawParams params =
            pairDrawParams(worker, t, depth, passes, workload, p, setup.rasterShaderCache);
        params.postBlendNoise = setup.configuration->postBlendNoise();
        params.postBlendNoiseNegative = setup.configuration->postBlendNoiseNegative();
        renderer.addFramebuffer(params);
    }

    // The tiles of this batch's pairs get their GPU side (later pairs' tiles
    // are not resolved yet); the first batch of a workload also carries its
    // draw-data uploads.
    TextureCacheServices* cache = setup.textureCache;
    // The cache's GPU uploads are waited on before the renderer takes its textures.
    if (cache != nullptr) cache->waitForGPUUploads();
    renderer.updateTextureCache(cache);
    DrawData& data = workload.drawData();
    std::vector<BufferUploader*> uploaders;
    // Clamped to the tiles that exist. Example: tilesMade 10 and tilesEnd 16 upload the tiles from
    // 10 up to 16 and leave tilesMade at 16. gpuTiles only ever grows.
    const uint32_t tilesEnd = std::min(pairTilesEnd(workload, first, end), uint32_t(data.callTiles.size()));
    if (tilesEnd > tilesMade) {
        const uint32_t count = tilesEnd;
        if (data.gpuTiles.size() < count) data.gpuTiles.resize(count);
        uploadGPUTiles(worker, renderer, workload, tilesMade, count, manager, cache, setup.uploaders[2]);
        uploaders.push_back(setup.uploaders[2]);
        tilesMade = count;
    }
    // Uploaders 0 and 1 go only with a workload's first batch.
    if (firstBatch) {
        uploaders.push_back(setup.uploaders[0]);
        uploaders.push_back(setup.uploaders[1]);
        firstBatch = false;
    }
    renderer.endFramebuffers(worker, workload.drawBuffers, workload.outputBuffers);
    // The RSP processor is passed once after processRSP, then the flag is cleared so later batches
    // do not record it again.
    renderer.recordSetup(worker, uploaders, rspPending ? &rspProcessor : nullptr, nullptr, workload.outputBuffers);
    rspPending = false;

    FramebufferChangePool& pool = workload.framebufferChangePool();
    FramebufferStorage& storage = workload.framebufferStorage();
    for (uint32_t p = first; p < end; p++) {
        const FramebufferPair& pair = workload.framebufferPair(p);
        manager.recordOperations(worker, pool, &storage, cache, pair.startFbOperations, targets, NativeScale, p,
                                 submission);
        const PairTargets& t = pairTargets[p];
        if (t.drawable) {
            // The rows not read yet are snapshot now, as the frame left them.
            auto refresh = [&](Framebuffer* fb, RenderTarget* target, bool changed, uint8_t fmt) {
                if (fb == nullptr || target == nullptr) return;
                // A changed framebuffer is snapshot from row 0, otherwise from readHeight.
                // Example: height 240, readHeight 100 and 640 bytes per row give 140 rows, 89600
                // bytes from addressStart + 64000. When readHeight is at or past the height
                // nothing is stored, but refreshTarget still runs.
                const uint32_t from = changed ? 0 : fb->readHeight;
                const uint32_t rowBytes = fb->imageRowBytes(fb->width);
                const uint32_t address = fb->addressStart + from * rowBytes;
                const uint32_t bytes = from < fb->height ? (fb->height - from) * rowBytes : 0;
                // Only a snapshot lying wholly inside RDRAM is stored.
                if (bytes != 0 && setup.rdram.contains(address, bytes)) {
                    storage.store(p, address, setup.rdram.base + address, bytes);
                }
                refreshTarget(worker, fb, target, targets, changed, fmt, storage, pool, p, library);
            };
            refresh(t.color, t.colorTarget, pair.colorChanged, pair.colorImage.fmt);
            refresh(t.depth, t.depthTarget, pair.depthChanged, DepthFramebufferFormat);
            // addFramebuffer was called for the drawable pairs in this same order, so this running
            // index matches.
            renderer.recordFramebuffer(worker, recordedFramebuffers++);
            // A pair's color and depth writes share one timestamp.
            const uint64_t timestamp = manager.nextWriteTimestamp();
            if (t.color != nullptr) {
                stampWrite(t.color, FramebufferType::Color, pair.drawColorRect, NativeScale, pair.colorImage.fmt,
                           timestamp);
                const auto [top, bottom] = drawnRows(pair.drawColorRect, t.color);
                t.color->copyRenderTargetToNative(worker, t.colorTarget, t.drawnWidth, top, bottom, pair.colorImage.fmt,
                                                  library);
            }
            // Depth is stamped only when the pair wrote depth, but it is copied to native whenever
            // it has a target and a drawn area.
            if (t.depth != nullptr && t.depthTarget != nullptr && !pair.drawDepthRect.isEmpty()) {
                if (pair.depthWrite) {
                    stampWrite(t.depth, FramebufferType::Depth, pair.drawDepthRect, NativeScale, DepthFramebufferFormat,
                               timestamp);
                }
                const auto [top, bottom] = drawnRows(pair.drawDepthRect, t.depth);
                t.depth->copyRenderTargetToNative(worker, t.depthTarget, t.drawnWidth, top, bottom,
                                                  DepthFramebufferFormat, library);
            }
        }
        manager.recordOperations(worker, pool, &storage, cache, pair.endFbOperations, targets, NativeScale, p,
                                 submission);
    }
    // Recording is closed and the uploaders are waited on before execute, so the recorded copies
    // read finished staging data.
    worker->end();
    renderer.waitForUploaders();
    worker->execute();
    // The worker is waited on so the native copies are complete before they are written to RAM
    // below.
    worker->wait();

    for (uint32_t p = first; p < end; p++) {
        const FramebufferPair& pair = workload.framebufferPair(p);
        const PairTargets& t = pairTargets[p];
        if (!t.drawable) continue;
        if (t.color != nullptr) {
            const auto [top, bottom] = drawnRows(pair.drawColorRect, t.color);
            // The same rows are used that were copied to native before execution.
            t.color->copyNativeToRAM(setup.rdram, t.drawnWidth, top, bottom);
        }
        if (t.depth != nullptr && t.depthTarget != nullptr && !pair.drawDepthRect.isEmpty()) {
            const auto [top, bottom] = drawnRows(pair.drawDepthRect, t.depth);
            t.depth->copyNativeToRAM(setup.rdram, t.drawnWidth, top, bottom);
        }
    }
    // The next batch should start at this pair.
    nextPair = end;
}

} // namespace Vesk
