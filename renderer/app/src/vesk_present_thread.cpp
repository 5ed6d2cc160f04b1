// The "Vesk Present" thread: keeps the swap chain sized to the window, draws
// each present's image (and the interpolated frames that follow it) through
// the VI renderer with the host's UI and the inspector over it, and paces the
// presents to the target rate.

#include <algorithm>

#include "vesk_app/vesk_application_window.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_render_hooks.h"
#include "vesk_app/vesk_workload_ring.h"

namespace Vesk {

namespace {

constexpr uint32_t UnknownRate = UINT32_MAX;

} // namespace

void PresentRing::threadLoop() {
    Thread::setCurrentThreadName("Vesk Present");
    sorvo::RenderSwapChain* swapChain = ext.swapChain;
    acquireSemaphore = ext.device->createCommandSemaphore();
    for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
        releaseSemaphores.push_back(ext.device->createCommandSemaphore());
    }
    const sorvo::RenderDeviceCapabilities& capabilities = ext.device->getCapabilities();
    presentWaitSupported = capabilities.presentWait;
    bool swapChainValid = !swapChain->needsResize();
    uint32_t swapChainRate = UnknownRate;

    uint32_t slot = 0;
    bool newerQueued = false;
    while (cursors.take(slot, newerQueued)) {
        Present& present = presents[slot];
        std::lock_guard presentLock(presentMutex);

        bool refresh = false;
        if (swapChainValid && !swapChain->needsResize()) {
            refresh = ext.window != nullptr && ext.window->detectWindowMoved();
        } else {
            ext.sharedResources->threadPoints.reach(ThreadPoint::PresentResizesSwapChain);
            swapChainValid = threadResize();
            refresh = true;
        }
        if (refresh) threadDetectRefreshRate(swapChainRate);
        if (capabilities.displayTiming) {
            const uint32_t reported = swapChain->getRefreshRate();
            const uint32_t rate = reported != 0 ? reported : UnknownRate;
            if (rate != swapChainRate) {
                swapChainRate = rate;
                threadDetectRefreshRate(swapChainRate);
            }
        }

        // A stale present (a newer one is queued) or a minimised window is not drawn.
        const bool skip = newerQueued || swapChain->isEmpty();
        ext.workloadQueue->waitForWorkloadId(present.workloadId);
        if (isRunning()) {
            if (skip) {
                skipInterpolation();
                notifyPresentId(present);
            } else {
                threadPresent(present, swapChainValid);
            }
            if (!present.repeat) {
                if (!present.fbOperations.empty()) {
                    std::lock_guard lock(fbChangesMutex);
                    ext.frameServices->releaseOperations(*fbOperationsChangePool, present.fbOperations);
                    present.fbOperations.clear();
                }
                threadAdvanceBarrier();
            }
        }
    }

    // Leave a swap-chain image in the present layout for whoever comes next.
    uint32_t textureIndex = 0;
    if (!swapChain->isEmpty() && swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex)) {
        DeviceRenderWorker* worker = ext.presentGraphicsWorker;
        worker->begin();
        worker->commandList()->barriers(
            sorvo::RenderBarrierStage::GRAPHICS,
            sorvo::RenderTextureBarrier{swapChain->getTexture(textureIndex), sorvo::RenderTextureLayout::PRESENT});
        worker->end();
        worker->execute(acquireSemaphore.get(), nullptr);
        worker->wait();
    }
}

// The GPU goes idle first: the old images may still be in use.
bool PresentRing::threadResize() {
    DeviceRenderWorker* worker = ext.presentGraphicsWorker;
    worker->begin();
    worker->end();
    worker->execute();
    worker->wait();
    sorvo::RenderSwapChain* swapChain = ext.swapChain;
    const bool valid = swapChain->resize();
    swapChainFramebuffers.clear();
    if (valid) {
        SharedQueueResources& shared = *ext.sharedResources;
        {
            std::lock_guard lock(shared.configurationMutex);
            if (shared.swapChainWidth != swapChain->getWidth() || shared.swapChainHeight != swapChain->getHeight()) {
                shared.swapChainSizeChanged = true;
            }
            shared.swapChainWidth = swapChain->getWidth();
            shared.swapChainHeight = swapChain->getHeight();
        }
        while (releaseSemaphores.size() < swapChain->getTextureCount()) {
            releaseSemaphores.push_back(ext.device->createCommandSemaphore());
        }
    }
    return valid;
}

void PresentRing::threadDetectRefreshRate(uint32_t swapChainRate) {
    const uint32_t windowRate = ext.window != nullptr ? ext.window->detectRefreshRate() : 0;
    SharedQueueResources& shared = *ext.sharedResources;
    std::lock_guard lock(shared.configurationMutex);
    shared.displayRefreshRate = std::min(swapChainRate, windowRate);
    shared.swapChainRefreshRate = swapChainRate != UnknownRate ? swapChainRate : 0;
}

void PresentRing::threadPresent(Present& present, bool& swapChainValid) {
    SharedQueueResources& shared = *ext.sharedResources;
    FrameServices& frames = *ext.frameServices;
    DeviceRenderWorker* worker = ext.presentGraphicsWorker;
    sorvo::RenderSwapChain* swapChain = ext.swapChain;

    PresentSettings settings;
    uint32_t progressIndex = 0;
    {
        std::lock_guard lock(shared.configurationMutex);
        settings.resolutionScale = shared.resolutionScale;
        settings.presentationMode = shared.enhancementConfig.presentation.mode;
        settings.removeBlackBorders = shared.enhancementConfig.presentation.removeBlackBorders;
        settings.filtering = shared.userConfig.filtering;
        settings.gameRate = shared.gameRate;
        settings.targetRate = shared.targetRate;
        // Under way before the configuration lock goes: a settings change the
        // workload thread takes after these settings waits for this present to
        // end before it drops the targets the present is about to choose from.
        std::lock_guard progressLock(shared.progressMutex);
        progressIndex = shared.frameProgressIndex;
        shared.presenting = true;
    }
    shared.threadPoints.reach(ThreadPoint::PresentSettingsRead);
    const bool multisampled = frames.sampleCount() >= 2;
    FrameProgress& progress = shared.frameProgress[progressIndex];

    if (!present.fbOperations.empty()) {
        // The workload thread may still draw frames of the shown workload into
        // the targets these write (with multisampling, the displayed one too):
        // they run between two of its frames, on the GPU as well. The changes
        // lock is taken only then, so that the Gfx Thread's upload of the
        // CPU's next writes does not wait for the workload's frame as well.
        shared.threadPoints.reach(ThreadPoint::PresentWaitsForFrameLock);
        const std::unique_lock frame = shared.lockFrame();
        std::lock_guard lock(fbChangesMutex);
        RenderWorkerExecution execution(worker);
        frames.performOperations(worker, *fbOperationsChangePool, present.fbOperations, settings.resolutionScale);
    }

    // Choose the image: nothing when the VI shows nothing.
    FrameServices::PresentImage image;
    uint32_t frameCount = 1;
    std::unique_lock<std::mutex> frameLock;
    const hlsl::uint2 fbSize = present.vi.fbSize();
    if (present.vi.visible() && fbSize.x != 0 && fbSize.y != 0) {
        FrameServices::PresentChoice choice;
        choice.present = &present;
        choice.history = &viHistory;
        choice.presentFromRDRAM = presentFromRDRAMSwitch.load();
        choice.presentationMode = settings.presentationMode;
        choice.earlyPresentCandidates = &shared.earlyPresentCandidates;
        FrameServices::ShownFramebuffer shown;
        {
            std::lock_guard lock(shared.targetMutex);
            shown = frames.chooseFramebuffer(choice);
        }
        if (!shown.fromRDRAM && shown.displayed) {
            std::lock_guard lock(shared.progressMutex);
            frameCount = progress.frameCount;
            // A later present of the same set (the VI changed again before the
            // next workload) shows its frames again from the first: the next
            // presentation draws into a target only once this present took it.
            progress.presentedCount = 0;
        } else {
            // The workload thread may be writing this target: held through the first frame.
            shared.threadPoints.reach(ThreadPoint::PresentWaitsForFrameLock);
            frameLock = shared.lockFrame();
        }
        // With multisampling every frame of an interpolated set is shown from
        // the copy resolved into its interpolation target, while the workload
        // queue may still draw the later frames into the displayed
        // framebuffer's own target: that target is left alone.
        if (!multisampled || frameCount == 1) image = frames.shownImage(worker, present);
        if (!present.repeat && present.vi != viHistory.top().vi) {
            viHistory.pushVI(present.vi, shown.fbWidth);
        }
    }

    if (swapChainFramebuffers.empty() && swapChainValid) {
        for (uint32_t i = 0; i < swapChain->getTextureCount(); i++) {
            const sorvo::RenderTexture* colors[] = {swapChain->getTexture(i)};
            sorvo::RenderFramebufferDesc desc;
            desc.colorAttachments = colors;
            desc.colorAttachmentsCount = 1;
            swapChainFramebuffers.push_back(ext.device->createFramebuffer(desc));
        }
    }

    const int32_t offset = multisampled ? 0 : -1;
    const auto period = std::chrono::nanoseconds(settings.targetRate != 0 ? 1000000000 / settings.targetRate : 0);
    bool notified = false;
    for (uint32_t i = 0; i < frameCount; i++) {
        FrameServices::PresentImage frameImage = image;
        bool updateProgress = false;
        bool wholeSet = true;
        if (i > 0) shared.threadPoints.reach(ThreadPoint::PresentNextFrame);
        if (frameCount > 1 && (multisampled || i > 0)) {
            const uint32_t j = uint32_t(int32_t(i) + offset);
            std::unique_lock lock(shared.progressMutex);
            shared.progressCondition.wait(
                lock, [&] { return progress.renderedCount > j || progress.finished || !isRunning(); });
            if (!isRunning()) break;
            if (progress.renderedCount <= j) {
                // The workload thread ended this set early: nothing more comes.
                progress.presentedCount = progress.frameCount;
                lock.unlock();
                shared.progressCondition.notify_all();
                break;
            }
            shared.sampledTargetPlusOne = j + 1;
            lock.unlock();
            frameImage = frames.interpolationImage(j);
            updateProgress = true;
            wholeSet = false;
        } else if (frameCount == 1) {
            updateProgress = true;
        }

        uint32_t textureIndex = 0;
        if (swapChainValid && !swapChain->acquireTexture(acquireSemaphore.get(), &textureIndex)) {
            swapChainValid = false;
        }
        const bool drawn = swapChainValid;
        if (drawn) {
            // An interpolation target is this thread's from taking its frame
            // until its list has run (sampledTargetPlusOne): the workload
            // thread records nothing into it meanwhile, so the list's barrier
            // on it is recorded without the frame lock.
            threadRecordImage(worker->commandList(), textureIndex, frameImage, present.vi, settings);
            shared.threadPoints.reach(ThreadPoint::PresentFrameRecorded);
            worker->execute(acquireSemaphore.get(), releaseSemaphores[textureIndex].get());
            worker->wait();
            threadInspectorListDone();
        }

        if (i == 0 && frameLock.owns_lock()) frameLock.unlock();
        if (updateProgress) {
            {
                std::lock_guard lock(shared.progressMutex);
                // One image in place of an interpolated set (nothing shown, or shown from
                // RDRAM) leaves the set's targets unread: the next presentation must not
                // wait for frames this one will never show.
                progress.presentedCount =
                    wholeSet ? std::max(progress.frameCount, frameCount) : progress.presentedCount + 1;
                // The list that sampled the target has run, or none was drawn.
                shared.sampledTargetPlusOne = 0;
            }
            shared.progressCondition.notify_all();
        }
        if (i == 0) {
            notifyPresentId(present);
            notified = true;
        }
        if (drawn && swapChainValid) {
            if (lastPresentTime != Timer::TimePoint{} && settings.targetRate != 0 &&
                settings.gameRate < settings.targetRate) {
                Timer::preciseSleepUntil(lastPresentTime + period);
            }
            if (presentWaitSupported) swapChain->wait();
            shared.threadPoints.reach(ThreadPoint::PresentHandsOverFrame);
            lastPresentTime = Timer::current();
            sorvo::RenderCommandSemaphore* release = releaseSemaphores[textureIndex].get();
            swapChainValid = swapChain->present(textureIndex, &release, 1);
            swapChainPresents.fetch_add(1, std::memory_order_relaxed);
            presentProfiler.logAndRestart();
        }
    }
    if (!notified) notifyPresentId(present);
    {
        std::lock_guard lock(shared.progressMutex);
        shared.presenting = false;
    }
    shared.progressCondition.notify_all();
}

void PresentRing::threadRecordImage(sorvo::RenderCommandList* list, uint32_t textureIndex,
                                    const FrameServices::PresentImage& image, const VI& vi,
                                    const PresentSettings& settings) {
    sorvo::RenderSwapChain* swapChain = ext.swapChain;
    sorvo::RenderTexture* swapChainTexture = swapChain->getTexture(textureIndex);
    sorvo::RenderFramebuffer* framebuffer = swapChainFramebuffers[textureIndex].get();
    list->begin();
    list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                   sorvo::RenderTextureBarrier{swapChainTexture, sorvo::RenderTextureLayout::COLOR_WRITE});
    list->setFramebuffer(framebuffer);
    list->clearColor(0, sorvo::RenderColor{0.0f, 0.0f, 0.0f, 1.0f});
    if (image.texture != nullptr) {
        list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                       sorvo::RenderTextureBarrier{image.texture, sorvo::RenderTextureLayout::SHADER_READ});
        VIRenderer::RenderParams params;
        params.device = ext.device;
        params.commandList = list;
        params.texture = image.texture;
        params.swapChain = swapChain;
        params.shaderLibrary = ext.shaderLibrary;
        params.resolutionScale = image.resolutionScale;
        params.downsampleMultiplier = image.downsampleMultiplier;
        params.textureSize = {image.width, image.height};
        params.filtering = settings.filtering;
        params.vi = &vi;
        params.removeBlackBorders = settings.removeBlackBorders;
        viRenderer->render(params);
    }
    if (RenderHookDraw draw = GetRenderHookDraw()) {
        draw(list, framebuffer);
    }
    {
        std::lock_guard lock(inspectorMutex);
        if (inspector != nullptr) {
            inspector->draw(list);
            std::lock_guard pending(inspectorListMutex);
            inspectorListPending = true;
        }
    }
    list->barriers(sorvo::RenderBarrierStage::GRAPHICS,
                   sorvo::RenderTextureBarrier{swapChainTexture, sorvo::RenderTextureLayout::PRESENT});
    list->end();
}

} // namespace Vesk
