#pragma once
// The ring of four workloads between the display-list front end, which records
// into the slot under the write cursor, and the "Vesk Workload" thread, which
// draws each closed workload (and the frames interpolated between it and the
// previous game frame). A second thread, "Vesk Idle", keeps the GPU busy with a
// tiny compute dispatch while the user asks for it.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vesk_app/vesk_configuration.h"
#include "vesk_app/vesk_frame_pacing.h"
#include "vesk_app/vesk_frame_services.h"
#include "vesk_app/vesk_ring_cursors.h"
#include "vesk_app/vesk_shared_queue_resources.h"
#include "vesk_app/vesk_workload.h"
#include "vesk_base/vesk_timer.h"

namespace Vesk {

class PresentRing;
class ShaderLibrary;

class WorkloadRing : public WorkloadQueue {
public:
    static constexpr uint32_t SlotCount = 4;

    struct External {
        sorvo::RenderDevice* device = nullptr;
        RenderWorker* workloadGraphicsWorker = nullptr;
        // The second also serves game-frame matching; the third the GPU tiles.
        BufferUploader* bufferUploaders[3] = {};
        PresentRing* presentQueue = nullptr;
        SharedQueueResources* sharedResources = nullptr;
        // Framebuffers, render targets, game frames, the frame renderer, the
        // raster shader cache and the texture cache.
        FrameServices* frameServices = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    };

    WorkloadRing();
    ~WorkloadRing() override;
    WorkloadRing(const WorkloadRing&) = delete;
    WorkloadRing& operator=(const WorkloadRing&) = delete;

    // Stores the services, makes the query pool and starts both threads.
    void setup(const External& external);
    // Every workload, the ids and the cursors back to their start; only while
    // the threads are not running.
    void reset();
    // Stops and joins both threads; every waiter is released. The present ring
    // waits for workload ids, so both rings stop before either goes away.
    void stop();

    // Producer side (Gfx Thread).
    Workload& writeWorkload() override { return workloads[cursors.writeCursor()]; }
    Workload& workloadAt(uint32_t slot) override { return workloads[slot % SlotCount]; }
    WorkloadSlot& slot(uint32_t index) { return workloads[index % SlotCount]; }
    uint32_t writeCursor() const override { return cursors.writeCursor(); }
    // Hands the write slot to the workload thread. While the next slot is the
    // one the thread finished last, waits for the thread to move on (or stop).
    void advanceToNextWorkload() override;
    uint32_t previousWriteCursor() const override { return cursors.previousWriteCursor(); }
    // Makes the thread draw the last closed workload again.
    void repeatLastWorkload() override;
    // Returns once the workload with that id was drawn, or the ring stops.
    void waitForWorkloadId(uint64_t id) override;
    // Returns once the thread is between workloads.
    void waitForIdle() override;

    // Microseconds on a steady clock: the time the workload thread budgets its
    // display frames with. Tests replace it to make frame drops deterministic.
    using Clock = int64_t (*)();
    static int64_t steadyClock();
    std::atomic<Clock> clock{&WorkloadRing::steadyClock};

    // Set by the developer inspector, read by the frame renderer.
    std::atomic<bool> ubershadersOnly{false};
    std::atomic<bool> ubershadersVisible{false};

    // Profilers of the workload thread: frame recording, GPU time of a frame,
    // game-frame matching, whole workload. Measured and logged by that thread
    // only; their histories are copied by the developer overlay on the Gfx thread.
    ProfilingTimer frameProfiler{120};
    ProfilingTimer gpuProfiler{120};
    ProfilingTimer matchProfiler{120};
    ProfilingTimer workloadProfiler{120};

private:
    void renderThreadLoop();
    void processWorkload(uint32_t slot);
    void threadConfigurationUpdate(hlsl::uint2 viFbSize);
    void threadConfigurationValidate();
    void threadRenderFrame(const FrameServices::FrameRequest& request);
    void threadAdvanceBarrier();
    void threadAdvanceWorkloadId(uint64_t id);
    void idleThreadLoop();
    bool isRunning() const { return running.load(std::memory_order_acquire); }

    External ext;
    std::array<WorkloadSlot, SlotCount> workloads;
    // Written by the owner (setup, stop); read by every thread.
    std::atomic<bool> running{false};
    // The front end owns slot `write`; the thread draws slots from `read` up
    // to `write`; `barrier` is the slot the thread finished last, which the
    // previous game frame may still use, so the front end never moves onto it.
    RingCursors cursors{SlotCount - 1, running};
    // Guarded by workloadIdMutex: the last drawn workload's id.
    uint64_t processedWorkloadId = 0;
    std::mutex workloadIdMutex;
    std::condition_variable workloadIdCondition;
    // Workload thread only: the present id of the last presentation it began.
    uint64_t lastPresentId = 0;
    // Guarded by idleMutex: the user's idle-work switch as last applied.
    bool idleActive = false;
    std::mutex idleMutex;
    std::condition_variable idleCondition;
    // Held by whichever of the workload and idle threads records on the worker.
    std::mutex workerMutex;
    // Held by the workload thread for the whole of one workload; waitForIdle
    // takes it. First in the renderer's lock order written with the shared
    // queue resources, where this ring's workerMutex comes right after the
    // frame lock and its idleMutex and workloadIdMutex are leaves.
    std::mutex renderMutex;
    std::unique_ptr<sorvo::RenderQueryPool> queryPool;

    // Workload thread only, kept across workloads.
    WorkloadConfiguration configuration;
    FramePacing pacing;
    // Two game frames, double-buffered, each listing its workload slots.
    std::array<std::vector<uint32_t>, 2> gameFrameSlots;
    uint32_t previousGameFrameIndex = 1;
    uint32_t currentGameFrameIndex = 0;

    std::thread renderThread;
    std::thread idleThread;
};

} // namespace Vesk
