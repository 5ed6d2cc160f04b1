// One display frame on the workload thread: the workloads of the current game
// frame, drawn by the frame services into their targets (or the interpolation
// target standing in for the displayed one), recorded and executed on the
// "Workload Graphics" worker with the frame's GPU time measured.

#include "vesk_app/vesk_workload_ring.h"

namespace Vesk {

void WorkloadRing::threadRenderFrame(const FrameServices::FrameRequest& request) {
    SharedQueueResources& shared = *ext.sharedResources;
    FrameServices& frames = *ext.frameServices;
    RenderWorker* worker = ext.workloadGraphicsWorker;
    const bool timestamps = ext.device->getCapabilities().timestampQueries;

    const std::unique_lock frame = shared.lockFrame();
    frameProfiler.start();
    frames.beginFrame(request);
    for (uint32_t slot : gameFrameSlots[request.currentGameFrame]) {
        WorkloadSlot& workload = workloads[slot];
        // A limit of n allows game calls 0 to n.
        const uint32_t gameCallLimit =
            request.drawCallLimit >= 0 ? uint32_t(request.drawCallLimit) + 1 : workload.gameCallCount();
        frames.prepareWorkload(request, workload, gameCallLimit);
        {
            std::lock_guard workerLock(workerMutex);
            sorvo::RenderCommandList* commandList = worker->commandList();
            worker->begin();
            if (timestamps) {
                commandList->resetQueryPool(queryPool.get(), 0, 2);
                commandList->writeTimestamp(queryPool.get(), 0);
            }
            frames.recordWorkload(request, workload, commandList);
            if (timestamps) commandList->writeTimestamp(queryPool.get(), 1);
            worker->end();
            frames.waitForUploads();
            worker->execute();
            shared.threadPoints.reach(ThreadPoint::WorkloadFrameSubmitted);
            worker->wait();
        }
        if (timestamps) {
            queryPool->queryResults();
            const uint64_t* results = queryPool->getResults();
            gpuProfiler.log(double(results[1] - results[0]) / 1000000.0);
        }
        frames.finishWorkload(workload);
    }
    frames.endFrame(request);
    frameProfiler.end();
    frameProfiler.log();
    frameProfiler.reset();
}

} // namespace Vesk
