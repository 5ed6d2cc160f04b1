// The "Vesk Workload" thread: takes each closed workload, works out how many
// display frames it ends with and their weights, draws them, and hands the
// interpolated ones to the present thread through the frame-progress table.

#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_workload_ring.h"

namespace Vesk {

void WorkloadRing::renderThreadLoop() {
    Thread::setCurrentThreadName("Vesk Workload");
    uint32_t slot = 0;
    bool newerQueued = false;
    // take blocks until a slot is ready and returns false once the ring stops, which ends the
    // thread.
    while (cursors.take(slot, newerQueued)) {
        processWorkload(slot);
    }
}

void WorkloadRing::processWorkload(uint32_t slot) {
    // Held for the whole workload; this is what waitForIdle waits on.
    std::lock_guard render(renderMutex);
    SharedQueueResources& shared = *ext.sharedResources;
    FrameServices& frames = *ext.frameServices;
    WorkloadSlot& workload = workloads[slot];
    // Waits until the present thread reaches this workload's presentation, returning early on
    // stop, which the next line checks.
    ext.presentQueue->waitForPresentId(workload.presentId, &running);
    if (!isRunning()) return;
    const Clock now = clock.load();
    // Start time of the workload; the frame budget counts the setup done since then.
    const int64_t taken = now();
    workloadProfiler.start();

    // Refreshes the configuration before anything reads it, and may drop all targets.
    threadConfigurationUpdate(workload.viFbSize);

    // A repeated workload that already starts the current game frame stays in it.
    const bool sameGameFrame = workload.repeat && !gameFrameSlots[currentGameFrameIndex].empty() &&
                               gameFrameSlots[currentGameFrameIndex].front() == slot;
    if (!sameGameFrame) {
        // The two game-frame entries alternate: current 0 becomes previous 0 and current 1, so
        // matching always sees the last two game frames.
        previousGameFrameIndex = currentGameFrameIndex;
        currentGameFrameIndex = 1 - currentGameFrameIndex;
    }
    gameFrameSlots[currentGameFrameIndex].assign(1, slot);
    frames.setGameFrame(*this, currentGameFrameIndex, slot);

    // The displayed framebuffer among the pairs that may be shown early, last
    // pair first: its target is what interpolated frames stand in for.
    FrameServices::FramebufferKey key;
    int32_t keyPairIndex = -1;
    {
        std::lock_guard lock(shared.targetMutex);
        shared.earlyPresentCandidates.clear();
        shared.earlyPresentScan.clear();
        // Only the last pair drawing to each colour address counts (earlyPresentScan removes
        // repeats), and empty draw rects are skipped. The key is the latest candidate that is on
        // screen.
        for (int32_t k = int32_t(workload.fbPairCount) - 1; k >= 0; k--) {
            const FramebufferPair& pair = workload.fbPairs[k];
            const uint32_t address = pair.colorImage.address;
            if (pair.drawColorRect.isEmpty() || shared.earlyPresentScan.count(address) != 0) continue;
            const bool candidate = pair.earlyPresentCandidate();
            if (candidate) shared.earlyPresentCandidates.push_back(address);
            shared.earlyPresentScan.insert(address);
            if (candidate && keyPairIndex < 0 && frames.isDisplayed(address)) {
                key = {address, pair.colorImage.width, pair.colorImage.siz};
                keyPairIndex = k;
            }
        }
    }

    const uint32_t gameRate = workload.gameRate;
    const uint32_t targetRate = configuration.targetRate;
    // 30 stands in when the workload carries no game rate.
    const float gameStep = 1.0f / float(gameRate != 0 ? gameRate : 30);
    uint32_t frameCount = 1;
    bool interpolating = false;
    float step = gameStep;
    FrameServices::GameFrameMatch match;
    if (targetRate != 0) {
        matchProfiler.start();
        match = frames.matchGameFrames(*this, currentGameFrameIndex, previousGameFrameIndex,
                                       ext.workloadGraphicsWorker, ext.bufferUploaders[1]);
        matchProfiler.end();
        matchProfiler.log();
        matchProfiler.reset();
        // Interpolation needs a new workload, a known game rate, a target above it and a displayed
        // key. Otherwise pacing is reset and one frame is drawn at the game step.
        if (workload.repeat || gameRate == 0 || targetRate <= gameRate || keyPairIndex < 0) {
            pacing.reset(gameRate, targetRate);
        } else {
            interpolating = true;
            frameCount = pacing.begin(gameRate, targetRate);
            // Each generated frame advances by one display period, for example 1/60 for a 60 Hz
            // target.
            step = 1.0f / float(targetRate);
        }
    }

    {
        std::lock_guard lock(shared.configurationMutex);
        shared.gameRate = gameRate;
    }
    bool newPresentation = false;
    uint32_t progressIndex = 0;
    {
        std::unique_lock lock(shared.progressMutex);
        if (workload.presentId != lastPresentId) {
            // A new presentation flips to the other progress entry, so the entry the present
            // thread may still read for the previous presentation stays intact.
            shared.frameProgressIndex ^= 1;
            lastPresentId = workload.presentId;
            newPresentation = true;
        } else if (interpolating) {
            // The present thread still shows this presentation's frames.
            const FrameProgress& entry = shared.frameProgress[shared.frameProgressIndex];
            // Within the same presentation the entry is reused, so it waits until nothing has been
            // shown yet or everything rendered has been shown.
            shared.progressCondition.wait(lock, [&] {
                return entry.presentedCount == 0 || entry.presentedCount >= entry.renderedCount || !isRunning();
            });
        }
        progressIndex = shared.frameProgressIndex;
        shared.frameProgress[progressIndex] = {0, 0, frameCount, false};
    }
    FrameProgress& progress = shared.frameProgress[progressIndex];
    FrameProgress& previousProgress = shared.frameProgress[progressIndex ^ 1];

    const bool multisampled = frames.sampleCount() >= 2;
    // Multisampled output sends every frame to a target. Otherwise the first frame is drawn
    // directly (toTarget needs j > 0), so one target fewer is needed.
    frames.ensureInterpolationTargets(interpolating ? (multisampled ? frameCount : frameCount - 1) : 0);

    const int64_t t0 = now();
    const FrameBudget budget = FrameBudget::make(gameRate, t0 - taken, frameCount);
    int64_t drawnMicroseconds = 0;
    uint32_t drawnFrames = 0;
    uint32_t nextTarget = 0;
    bool dropped = false;
    bool endedEarly = false;
    for (uint32_t j = 0; j < frameCount && isRunning(); j++) {
        const int64_t sinceStart = now() - t0;
        const int64_t average = drawnFrames != 0 ? drawnMicroseconds / drawnFrames : 0;
        // A dropped frame consumes no target index; the average covers only frames actually drawn.
        if (budget.dropFrame(j, sinceStart, average)) {
            pacing.dropFrame();
            dropped = true;
            continue;
        }
        const int64_t frameStart = now();

        FrameServices::FrameRequest request;
        request.worker = ext.workloadGraphicsWorker;
        request.queue = this;
        for (uint32_t u = 0; u < 3; u++) request.uploaders[u] = ext.bufferUploaders[u];
        request.currentGameFrame = currentGameFrameIndex;
        request.previousGameFrame = previousGameFrameIndex;
        request.configuration = &configuration;
        request.step = step;
        request.target = key;
        request.targetPairIndex = keyPairIndex;
        request.match = match;
        request.framebufferPairLimit = workload.debuggerRenderer.framebufferPairLimit;
        request.drawCallLimit = workload.debuggerRenderer.drawCallLimit;
        bool toTarget = false;
        uint32_t targetIndex = 0;
        if (interpolating) {
            const hlsl::float2 weights = pacing.nextWeights();
            request.prevWeight = weights.x;
            request.curWeight = weights.y;
            toTarget = multisampled || j > 0;
            if (toTarget) targetIndex = nextTarget++;
        } else if (workload.repeat) {
            // A repeated workload is drawn at the weight set in the debugger, and the previous
            // frame gets the rest.
            request.curWeight = workload.debuggerRenderer.interpolationWeight;
            request.prevWeight = 1.0f - request.curWeight;
        }
        if (toTarget) {
            request.targetIndexPlusOne = targetIndex + 1;
            std::unique_lock lock(shared.progressMutex);
            // After a flip, target k may still belong to the previous presentation if it rendered
            // more than k frames. Such a target is reused only after it has been shown, and
            // waiting for it counts as late.
            if (newPresentation && previousProgress.renderedCount > targetIndex) {
                // The previous presentation may still show this target.
                if (previousProgress.presentedCount <= targetIndex) {
                    pacing.markLate();
                    shared.threadPoints.reach(ThreadPoint::WorkloadWaitsForShownFrame);
                }
                shared.progressCondition.wait(
                    lock, [&] { return previousProgress.presentedCount > targetIndex || !isRunning(); });
            }
            // A list of the present thread still to run may sample it, whatever
            // its presentation (a later workload of the same one goes on once
            // none of its frames was shown yet).
            if (shared.sampledTargetPlusOne == targetIndex + 1) {
                shared.threadPoints.reach(ThreadPoint::WorkloadWaitsForSampledTarget);
                shared.progressCondition.wait(
                    lock, [&] { return shared.sampledTargetPlusOne != targetIndex + 1 || !isRunning(); });
            }
        }

        threadRenderFrame(request);
        // Published after the first frame, so waiters continue without waiting for the
        // interpolated frames.
        if (j == 0) threadAdvanceWorkloadId(workload.workloadId);

        if (toTarget) {
            // When a newer workload is queued and frames remain, the entry is marked finished,
            // pacing skips the rest, and the loop ends.
            const bool waiting = j + 1 < frameCount && cursors.hasQueued();
            {
                std::lock_guard lock(shared.progressMutex);
                progress.finished = waiting;
                progress.renderedCount++;
            }
            if (waiting) pacing.skipFrames(frameCount - j - 1);
            shared.progressCondition.notify_all();
            if (waiting) {
                endedEarly = true;
                break;
            }
        }
        drawnMicroseconds += now() - frameStart;
        drawnFrames++;
    }
    // Dropped frames leave fewer frames rendered than the entry expects, so it is marked finished,
    // as the early exit already did.
    if (dropped && !endedEarly) {
        {
            std::lock_guard lock(shared.progressMutex);
            progress.finished = true;
        }
        shared.progressCondition.notify_all();
    }

    threadConfigurationValidate();
    // Repeated workloads do not advance the barrier, so a later repeat still takes the same slot.
    if (!workload.repeat) threadAdvanceBarrier();
    workloadProfiler.end();
    workloadProfiler.log();
    workloadProfiler.reset();
    pacing.end();
}

void WorkloadRing::threadConfigurationUpdate(hlsl::uint2 viFbSize) {
    SharedQueueResources& shared = *ext.sharedResources;
    std::lock_guard lock(shared.configurationMutex);
    // The size-change flag is consumed under the configuration lock, so each change drops targets
    // only once.
    const bool sizeChanged = shared.swapChainSizeChanged;
    shared.swapChainSizeChanged = false;
    configuration =
        computeWorkloadConfiguration({viFbSize, shared.swapChainWidth, shared.swapChainHeight,
                                      shared.displayRefreshRate, &shared.userConfig, &shared.emulatorConfig});
    shared.resolutionScale = configuration.resolutionScale;
    shared.targetRate = configuration.targetRate;

    if (sizeChanged || shared.userConfigChangedByUser) {
        {
            // Targets go only once the present thread has let go of them. The
            // present under way reads entries drawn by finished workloads, so it
            // ends without this thread; a later one waits for this workload.
            std::unique_lock progressLock(shared.progressMutex);
            if (shared.presenting) shared.threadPoints.reach(ThreadPoint::WorkloadWaitsToDropTargets);
            shared.progressCondition.wait(progressLock, [&] { return !shared.presenting || !isRunning(); });
        }
        std::lock_guard targetLock(shared.targetMutex);
        ext.frameServices->destroyAllTargets();
        shared.userConfigChangedByUser = false;
    }
    // Mirrors the idle switch and wakes the idle thread. newUserConfig stays set until
    // threadConfigurationValidate runs after the frames are drawn.
    if (shared.newUserConfig) {
        {
            std::lock_guard idleLock(idleMutex);
            idleActive = shared.userConfig.idleWorkActive;
        }
        idleCondition.notify_all();
    }
}

void WorkloadRing::threadConfigurationValidate() {
    SharedQueueResources& shared = *ext.sharedResources;
    std::lock_guard lock(shared.configurationMutex);
    // The new user configuration becomes saveable only after a whole workload has been rendered
    // with it.
    if (shared.newUserConfig) {
        shared.userConfigSaveable = true;
        shared.newUserConfig = false;
    }
}

} // namespace Vesk
