#include <optional>
#include <unordered_set>

#include "vesk_dl/vesk_state.h"

namespace Vesk {

namespace {

constexpr int32_t PresentEarly = 2;

// Records the uploads of both uploaders on the worker's command list, runs it
// and waits until the GPU is done.
void executeUploads(RenderWorker* worker, BufferUploader* first, BufferUploader* second) {
    worker->begin();
    sorvo::RenderCommandList* list = worker->commandList();
    first->commandListBeforeBarriers(list);
    second->commandListBeforeBarriers(list);
    first->commandListCopyResources(list);
    second->commandListCopyResources(list);
    first->commandListAfterBarriers(list);
    second->commandListAfterBarriers(list);
    worker->end();
    first->wait();
    second->wait();
    worker->execute();
    worker->wait();
}

} // namespace

std::optional<VI> State::earlyPresentVI(Workload& work) const {
    std::unordered_set<uint32_t> seen;
    for (uint32_t p = work.framebufferPairCount(); p-- > 0;) {
        const FramebufferPair& pair = work.framebufferPair(p);
        if (!seen.insert(pair.colorImage.address).second || !pair.earlyPresentCandidate()) {
            continue;
        }
        for (const VIHistory::Entry& entry : viHistory.entries) {
            if (entry.vi.fbAddress() == pair.colorImage.address && entry.fbWidth == pair.colorImage.width &&
                entry.vi.fbSiz() == pair.colorImage.siz) {
                return entry.vi;
            }
        }
    }
    return std::nullopt;
}

void State::fullSync() {
    flush();
    submitFramebufferPair(FramebufferPair::FlushReason::ProcessDisplayListsEnd);
    Workload& work = workload();
    DrawData& data = work.drawData();
    if (hasFramebufferOperationsPending()) {
        if (work.framebufferPairCount() == 0) {
            const RDP::ColorImage& color = rdp->colorImage;
            work.addFramebufferPair(color.address, color.fmt, color.siz, color.width, rdp->depthImage.address);
        }
        flushFramebufferOperations(work.framebufferPair(work.framebufferPairCount() - 1));
    }

    work.ditherNoiseStrength = ditherNoiseStrength;
    work.texcoordWrapPoint = {texcoordWrapPoint[0], texcoordWrapPoint[1]};
    const bool toRAM = renderToRAM != 0xFF ? renderToRAM != 0 : configuration().renderToRAM();

    checkWorkloadTiles(work);
    buildGameCalls(work);

    // Upload the draw data and transforms.
    RenderWorker* worker = external.framebufferGraphicsWorker;
    data.gpuTiles.resize(data.callTiles.size());
    work.updateDrawDataRanges();
    work.uploadDrawData(worker, external.drawDataUploader);
    work.updateOutputBuffers(worker);
    work.uploadTransforms(worker, external.transformsUploader);
    FrameRendererServices& renderer = *external.frameRenderer;
    if (toRAM) {
        renderer.processRSP(worker, work);
    }
    // The workload is closed once, so its loads and tiles are resolved from the first.
    uint32_t loadCursor = 0;
    uint32_t tileCursor = 0;
    work.nextDrawDataRanges();
    external.rasterShaderCache->waitForPipelineCreation();

    // Resolve every tile's texture. Rendering to RDRAM draws the pairs here in
    // batches: a pair that samples what earlier pairs drew waits for them.
    const uint32_t pairCount = work.framebufferPairCount();
    if (!toRAM) {
        for (uint32_t p = 0; p < pairCount; p++) {
            fullSyncFramebufferPairTiles(work, p, loadCursor, tileCursor);
        }
        executeUploads(worker, external.drawDataUploader, external.transformsUploader);
        textureCache().waitForGPUUploads();
    } else {
        renderer.prepareTargets(work);
        textureCache().incrementLock();
        renderer.beginPairs(worker, work);
        const bool copyWithGPU = configuration().copyWithGPU();
        uint32_t nextPair = 0;
        for (uint32_t p = 0; p < pairCount; p++) {
            FramebufferPair& pair = work.framebufferPair(p);
            if (!copyWithGPU) {
                // Without GPU copies every pair reads what earlier ones wrote
                // from RDRAM, so they must be there first.
                pair.syncRequired = p > 0;
            }
            if (pair.syncRequired) {
                renderer.renderPairsToRAM(worker, work, nextPair, p);
                nextPair = p;
                renderer.beginPairs(worker, work);
            }
            fullSyncFramebufferPairTiles(work, p, loadCursor, tileCursor);
        }
        renderer.renderPairsToRAM(worker, work, nextPair, pairCount);
    }

    evictedHashes.clear();
    if (textureCache().evict(submissionCounter, evictedHashes)) {
        external.textureManager->removeHashes(evictedHashes);
    }
    if (toRAM) {
        textureCache().decrementLock();
        renderer.advanceFrame();
    }
    // What RDRAM holds now is the framebuffers' baseline, drawn into it or
    // not: only later CPU writes count as changes, so a screen update does not
    // take framebuffer bytes left in RDRAM for a CPU write over what the GPU drew.
    framebufferManager().hashTracking(rdramView());
    rdramCheckPending = true;

    work.gameRate = refreshRate != 0xFFFF ? refreshRate : viHistory.logicalRateFromFactors();
    const VI& shown = viHistory.top().vi;
    work.viFbSize = shown.visible() ? shown.fbSize() : hlsl::uint2{0, 0};

    displayListTimer.end();
    displayListTimer.log();
    screenUpdateTimer.log();
    screenUpdateTimer.reset();
    lastWorkloadIndex = external.workloadQueue->writeCursor();
    const bool developer = configuration().developerMode();
    if (developer && external.developerTools != nullptr) {
        external.developerTools->inspect(this);
    }

    applyMaterials(work);

    // Present the frame now when its last drawn framebuffer is the one shown;
    // decided before the hand-over, as the workload belongs to its thread then.
    std::optional<VI> earlyVI;
    PresentQueue* presents = external.presentQueue;
    if (presents != nullptr && !presents->presentFromRDRAM() && configuration().presentationMode() == PresentEarly) {
        earlyVI = earlyPresentVI(work);
    }

    advanceWorkload(work, false);
    external.workloadQueue->advanceToNextWorkload();
    displayListTimer.reset();
    displayListTimer.start();
    if (earlyVI) {
        updateScreen(*earlyVI, true);
    }

    // Begin the next workload with nothing of the old one left behind.
    workload().begin(submissionCounter++);
    framebufferManager().clearUsedTileCopies();
    framebufferManager().resetTracking();
    disableExtendedGBI();
    clearExtended();
    rsp->detachFromWorkload();
    resetDrawCall();
}

} // namespace Vesk
