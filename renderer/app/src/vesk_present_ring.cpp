/*
 * Runs the present thread's lifetime and the handshakes around it. setup stores the external
 * services, creates the framebuffer change pool and VI renderer, sets running and starts
 * threadLoop. The producer publishes slots with advanceToNextPresent or repeatLastPresent, and the
 * thread advances the barrier after each non-repeat present it handles. Callers of
 * waitForPresentId block until presentedId reaches their id or the ring stops; stop clears running
 * and wakes every wait before joining.
 */
#include "vesk_app/vesk_present_ring.h"

#include "vesk_app/vesk_workload_ring.h"

namespace Vesk {

PresentRing::~PresentRing() { stop(); }

void PresentRing::stop() {
    running.store(false, std::memory_order_release);
    cursors.wake();
    wakePresentIdWaiters();
    // The thread may wait for the workload thread's progress.
    if (ext.sharedResources != nullptr) {
        { std::lock_guard lock(ext.sharedResources->progressMutex); }
        // The empty lock above lets any waiter that has already tested running finish going to
        // sleep before this notify, so the wake is not lost.
        ext.sharedResources->progressCondition.notify_all();
    }
    if (presentThread.joinable()) presentThread.join();
}

void PresentRing::setup(const External& external) {
    ext = external;
    fbOperationsChangePool = ext.frameServices->createFramebufferChangePool();
    viRenderer = std::make_unique<VIRenderer>();
    running.store(true, std::memory_order_release);
    // Started only after running is true, because take returns false at once on a stopped ring and
    // the thread would exit.
    presentThread = std::thread(&PresentRing::threadLoop, this);
}

void PresentRing::reset() {
    cursors.reset();
    presentedId = 0;
}

void PresentRing::advanceToNextPresent() { cursors.advanceWrite(); }

void PresentRing::repeatLastPresent() { cursors.repeatLast(); }

void PresentRing::waitForPresentId(uint64_t id, const std::atomic<bool>* alsoWhile) {
    std::unique_lock lock(presentIdMutex);
    presentIdCondition.wait(lock, [&] {
        return presentedId >= id || !isRunning() ||
               (alsoWhile != nullptr && !alsoWhile->load(std::memory_order_acquire));
    });
}

void PresentRing::wakePresentIdWaiters() {
    { std::lock_guard lock(presentIdMutex); }
    presentIdCondition.notify_all();
}

void PresentRing::notifyPresentId(const Present& present) {
    {
        std::lock_guard lock(presentIdMutex);
        presentedId = present.presentId;
    }
    presentIdCondition.notify_all();
}

// The list may use the inspector's buffers and pipeline until it has run.
std::unique_ptr<DeveloperInspector> PresentRing::takeInspector() {
    std::unique_ptr<DeveloperInspector> taken;
    {
        std::lock_guard lock(inspectorMutex);
        taken = std::move(inspector);
    }
    std::unique_lock lock(inspectorListMutex);
    if (inspectorListPending) {
        if (ext.sharedResources != nullptr) ext.sharedResources->threadPoints.reach(ThreadPoint::InspectorCloseWaits);
        // Waits until threadInspectorListDone reports that the command list which drew the
        // inspector has run, so the caller may destroy it.
        inspectorListCondition.wait(lock, [&] { return !inspectorListPending; });
    }
    return taken;
}

void PresentRing::threadInspectorListDone() {
    {
        std::lock_guard lock(inspectorListMutex);
        // Nothing to report when no inspector was drawn since the last call.
        if (!inspectorListPending) return;
        inspectorListPending = false;
    }
    inspectorListCondition.notify_all();
}

// The workload thread stops waiting for this presentation's frames.
void PresentRing::skipInterpolation() {
    SharedQueueResources& shared = *ext.sharedResources;
    {
        std::lock_guard lock(shared.progressMutex);
        FrameProgress& entry = shared.frameProgress[shared.frameProgressIndex];
        // Setting presentedCount to frameCount marks the whole set shown, which ends the workload
        // thread's wait on it.
        entry.presentedCount = entry.frameCount;
    }
    shared.progressCondition.notify_all();
}

void PresentRing::threadAdvanceBarrier() { cursors.advanceBarrier(); }

} // namespace Vesk
