/*
 * Owns the ring of workload slots and two threads: the workload thread that renders taken slots,
 * and an idle thread that issues tiny compute dispatches. setup must come before any slot is used.
 * It gives every slot the device and frame services and their framebuffer storage and change pool,
 * then starts both threads. stop wakes every condition the threads or outside waiters can sleep
 * on, then joins them. Producers move the write cursor with advanceToNextWorkload or
 * repeatLastWorkload, and waitForWorkloadId blocks until a given workload has been rendered.
 */
#include "vesk_app/vesk_workload_ring.h"

#include <chrono>

#include "vesk_app/vesk_present_ring.h"
#include "vesk_programs/vesk_shader_library.h"

namespace Vesk {

// Slots, ids and cursors start cleared, so nothing is taken before setup fills the slots.
WorkloadRing::WorkloadRing() { reset(); }

// Microseconds on the monotonic clock, so differences between two calls are durations.
int64_t WorkloadRing::steadyClock() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Joining here keeps either thread from running on members that are being destroyed.
WorkloadRing::~WorkloadRing() { stop(); }

void WorkloadRing::stop() {
    // running is cleared first so every wait predicate below sees !isRunning(). Each mutex is
    // locked and released before its notify, so a waiter that has checked its predicate but not
    // yet slept cannot miss the wake-up.
    running.store(false, std::memory_order_release);
    cursors.wake();
    { std::lock_guard lock(idleMutex); }
    idleCondition.notify_all();
    { std::lock_guard lock(workloadIdMutex); }
    workloadIdCondition.notify_all();
    // The workload thread may be waiting for the present thread.
    if (ext.sharedResources != nullptr) {
        { std::lock_guard lock(ext.sharedResources->progressMutex); }
        ext.sharedResources->progressCondition.notify_all();
    }
    if (ext.presentQueue != nullptr) ext.presentQueue->wakePresentIdWaiters();
    // Joins come only after every wake, because a thread still asleep on a condition would block
    // the join forever.
    if (renderThread.joinable()) renderThread.join();
    if (idleThread.joinable()) idleThread.join();
}

void WorkloadRing::reset() {
    for (WorkloadSlot& workload : workloads) workload.reset();
    processedWorkloadId = 0;
    lastPresentId = 0;
    cursors.reset();
}

void WorkloadRing::setup(const External& external) {
    ext = external;
    const bool raytracing = ext.device->getCapabilities().raytracing;
    for (WorkloadSlot& workload : workloads) {
        workload.device = ext.device;
        workload.raytracing = raytracing;
        workload.frameServices = ext.frameServices;
        workload.fbStorage = ext.frameServices->createFramebufferStorage();
        workload.fbChangePool = ext.frameServices->createFramebufferChangePool();
    }
    queryPool = ext.device->createQueryPool(2);
    // Set before the threads start so that neither loop sees the ring stopped and exits at once.
    running.store(true, std::memory_order_release);
    renderThread = std::thread(&WorkloadRing::renderThreadLoop, this);
    idleThread = std::thread(&WorkloadRing::idleThreadLoop, this);
}

void WorkloadRing::advanceToNextWorkload() { cursors.advanceWrite(); }

void WorkloadRing::repeatLastWorkload() { cursors.repeatLast(); }

void WorkloadRing::waitForWorkloadId(uint64_t id) {
    std::unique_lock lock(workloadIdMutex);
    // Ids are compared with >=, so a waiter for an older id returns at once. Stopping also
    // releases every waiter.
    workloadIdCondition.wait(lock, [&] { return processedWorkloadId >= id || !isRunning(); });
}

// processWorkload holds renderMutex for its whole run, so this returns once the workload in
// progress is done; it does not stop the next one from starting.
void WorkloadRing::waitForIdle() { std::lock_guard lock(renderMutex); }

void WorkloadRing::threadAdvanceBarrier() { cursors.advanceBarrier(); }

void WorkloadRing::threadAdvanceWorkloadId(uint64_t id) {
    {
        std::lock_guard lock(workloadIdMutex);
        // Written under the mutex so that a waiter's predicate reads a consistent value; the
        // notify follows outside the lock.
        processedWorkloadId = id;
    }
    workloadIdCondition.notify_all();
}

// One idle compute dispatch per millisecond while the user's switch is on and
// the workload thread is not recording; a busy worker skips the tick.
void WorkloadRing::idleThreadLoop() {
    Thread::setCurrentThreadName("Vesk Idle");
    const ShaderRecord& idle = ext.shaderLibrary->idle;
    RenderWorker* worker = ext.workloadGraphicsWorker;
    while (isRunning()) {
        {
            std::unique_lock lock(idleMutex);
            // Sleeps while the user's switch is off and wakes when threadConfigurationUpdate
            // changes idleActive or when the ring stops.
            idleCondition.wait(lock, [&] { return idleActive || !isRunning(); });
        }
        if (!isRunning()) break;
        if (idle.isBuilt() && workerMutex.try_lock()) {
            worker->begin();
            worker->commandList()->setPipeline(idle.pipeline.get());
            worker->commandList()->setComputePipelineLayout(idle.pipelineLayout.get());
            worker->commandList()->dispatch(1, 1, 1);
            worker->end();
            worker->execute();
            // Waits for the GPU before unlocking so the next holder of the worker finds it
            // finished.
            worker->wait();
            workerMutex.unlock();
        }
        Thread::sleepMilliseconds(1);
    }
}

} // namespace Vesk
