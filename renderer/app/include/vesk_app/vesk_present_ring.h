#pragma once
// Carries what the VI shows from the display-list front end to the swap chain.
// At each screen update whose VI or displayed image changed, the front end
// fills the present under the write cursor and advances the ring; the
// "Vesk Present" thread waits until the workload that drew the image is done,
// draws the image into the next swap-chain image through the VI renderer, lets
// the host's UI and the developer inspector draw over it and presents it, and,
// for interpolated frames, presents the extra targets paced to the target rate.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "vesk_app/vesk_configuration.h"
#include "vesk_app/vesk_developer_tools.h"
#include "vesk_app/vesk_frame_services.h"
#include "vesk_app/vesk_ring_cursors.h"
#include "vesk_app/vesk_shared_queue_resources.h"
#include "vesk_app/vesk_vi_renderer.h"
#include "vesk_base/vesk_timer.h"
#include "vesk_dl/vesk_device_render_worker.h"

namespace Vesk {

class ApplicationWindow;
class ShaderLibrary;
class WorkloadRing;

class PresentRing : public PresentQueue {
public:
    static constexpr uint32_t SlotCount = 4;

    struct External {
        // Null when no window reports moves or refresh rates.
        ApplicationWindow* window = nullptr;
        sorvo::RenderDevice* device = nullptr;
        sorvo::RenderSwapChain* swapChain = nullptr;
        DeviceRenderWorker* presentGraphicsWorker = nullptr;
        WorkloadRing* workloadQueue = nullptr;
        SharedQueueResources* sharedResources = nullptr;
        FrameServices* frameServices = nullptr;
        const ShaderLibrary* shaderLibrary = nullptr;
        UserConfiguration::GraphicsAPI graphicsAPI = UserConfiguration::GraphicsAPI::Vulkan;
    };

    PresentRing() = default;
    ~PresentRing() override;
    PresentRing(const PresentRing&) = delete;
    PresentRing& operator=(const PresentRing&) = delete;

    // Stores the services, makes the VI renderer and starts the thread.
    void setup(const External& external);
    // Cursors and the presented id back to 0; only while the thread is not running.
    void reset();
    // Stops and joins the thread; every waiter is released.
    void stop();

    // Producer side (Gfx Thread).
    Present& writePresent() override { return presents[cursors.writeCursor()]; }
    Present& presentAt(uint32_t slot) override { return presents[slot % SlotCount]; }
    // Guards the change pool below: held by the front end while it uploads a
    // shown framebuffer's CPU changes into it, and by the thread while it
    // performs and releases a present's operations.
    std::mutex& mutex() override { return fbChangesMutex; }
    // The framebuffer layer's pool (that layer only asks when it is there).
    FramebufferChangePool& framebufferChangePool() override { return *fbOperationsChangePool; }
    bool presentFromRDRAM() const override { return presentFromRDRAMSwitch.load(); }
    // While the next slot is the oldest one not yet presented, waits for the
    // thread to present it (or stop).
    void advanceToNextPresent() override;
    uint32_t previousWriteCursor() const override { return cursors.previousWriteCursor(); }
    void repeatLastPresent() override;
    void waitForPresentId(uint64_t id) override { waitForPresentId(id, nullptr); }
    // Also returns when `alsoWhile` (another thread's running flag) turns false.
    void waitForPresentId(uint64_t id, const std::atomic<bool>* alsoWhile);
    // Wakes every present-id waiter so it checks its stop flags again.
    void wakePresentIdWaiters();
    void waitForIdle() override { std::lock_guard lock(presentMutex); }

    // The F3 developer switch: the RDRAM copy is shown instead of the GPU
    // framebuffers. Flipped on the Gfx or main thread, read by the thread.
    std::atomic<bool> presentFromRDRAMSwitch{false};
    // Takes the inspector away from the thread once no list the thread
    // recorded with it is still to run; the caller destroys it (main thread).
    std::unique_ptr<DeveloperInspector> takeInspector();

    // Guards inspector; held by the thread while it draws the inspector and by
    // the application while it creates it or takes it away, and by the game
    // editor on the Gfx Thread for a whole GUI frame. After the configuration
    // and frame locks: the thread takes it for every frame it records, while
    // the workload thread may wait for its present under the configuration
    // lock, and under the frame lock when it shows a framebuffer that is not
    // the displayed one.
    std::recursive_mutex inspectorMutex;
    std::unique_ptr<DeveloperInspector> inspector;
    // Measured and logged by the thread only; its history is copied by the
    // developer overlay on the Gfx thread.
    ProfilingTimer presentProfiler{120};
    // Presents handed to the swap chain; written by the thread, read by anyone.
    std::atomic<uint64_t> swapChainPresents{0};

private:
    // What one present reads of the shared configuration.
    struct PresentSettings {
        hlsl::float2 resolutionScale = {1.0f, 1.0f};
        int32_t presentationMode = 0;
        bool removeBlackBorders = true;
        UserConfiguration::Filtering filtering = UserConfiguration::Filtering::AntiAliasedPixelScaling;
        uint32_t gameRate = 0;
        uint32_t targetRate = 0;
    };

    void threadLoop();
    void threadPresent(Present& present, bool& swapChainValid);
    bool threadResize();
    void threadDetectRefreshRate(uint32_t swapChainRate);
    void threadRecordImage(sorvo::RenderCommandList* list, uint32_t textureIndex,
                           const FrameServices::PresentImage& image, const VI& vi, const PresentSettings& settings);
    void threadAdvanceBarrier();
    // The list recorded last has run: an inspector it drew may go.
    void threadInspectorListDone();
    void notifyPresentId(const Present& present);
    void skipInterpolation();
    bool isRunning() const { return running.load(std::memory_order_acquire); }

    External ext;
    std::array<Present, SlotCount> presents;
    // Written by the owner (setup, stop); read by every thread.
    std::atomic<bool> running{false};
    // The front end writes slot `write`; the thread presents slots up to
    // `write`; `barrier` is the oldest slot not yet presented.
    RingCursors cursors{0, running};
    // Guarded by presentIdMutex.
    uint64_t presentedId = 0;
    std::mutex presentIdMutex;
    std::condition_variable presentIdCondition;
    // These locks take their places in the renderer's lock order written with
    // the shared queue resources: presentMutex first of all, fbChangesMutex
    // after the configuration and frame locks, inspectorMutex and
    // inspectorListMutex after fbChangesMutex; presentIdMutex is a leaf.
    // Held by the thread for the whole of one present; waitForIdle takes it.
    std::mutex presentMutex;
    // Set by the thread (under inspectorMutex as well) when a list it records
    // draws the inspector, cleared once that list has run; guarded by
    // inspectorListMutex, taken after inspectorMutex.
    bool inspectorListPending = false;
    std::mutex inspectorListMutex;
    std::condition_variable inspectorListCondition;
    // Guards fbOperationsChangePool and the release of presents' operations.
    std::mutex fbChangesMutex;
    std::shared_ptr<FramebufferChangePool> fbOperationsChangePool;

    // Present thread only.
    std::vector<std::unique_ptr<sorvo::RenderFramebuffer>> swapChainFramebuffers;
    std::unique_ptr<sorvo::RenderCommandSemaphore> acquireSemaphore;
    std::vector<std::unique_ptr<sorvo::RenderCommandSemaphore>> releaseSemaphores;
    std::unique_ptr<VIRenderer> viRenderer;
    Timer::TimePoint lastPresentTime{};
    VIHistory viHistory;
    bool presentWaitSupported = false;

    std::thread presentThread;
};

} // namespace Vesk
