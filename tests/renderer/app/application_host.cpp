/*
 * Plays host and front end for the application. wire points the core's memory and each register at
 * words of one array; queueWorkload and queuePresent fill the slot at each ring's write cursor and
 * only then advance it. waitForPresents polls the swap-chain present counter while running
 * main-thread tasks, and targetSixtyHertz and holdFrameBudget fix the refresh target and freeze
 * the workload clock.
 */
#include "application_host.h"

#include <chrono>
#include <thread>

#include "sorvo_window/main_thread_tasks.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_workload_ring.h"

namespace Vesk::test {

namespace {

// The core's interrupt check does nothing in these tests.
void noInterrupts() {}

} // namespace

VI ntscVI(uint32_t framebuffer) {
    VI vi;
    vi.status = 0x3202;
    // The VI's origin points one line into the image it shows.
    vi.origin = framebuffer + 320 * 2;
    vi.width = 320;
    vi.hStart = (108 << 16) | 748;
    vi.vStart = (37 << 16) | 511;
    vi.xScale = 512;
    vi.yScale = 1024;
    return vi;
}

void HostMemories::wire(SDL_Window* window) {
    // Registers are handed out in order, one word each: 1 MI, 8 DPC and 14 VI make 23, the size of
    // the array, which must grow with any register added here.
    uint32_t* r = registers.data();
    core.window = {window, nullptr};
    core.RDRAM = rdram.data();
    core.RDRAMSize = rdram.size();
    core.MI_INTR_REG = r++;
    for (uint32_t** dpc : {&core.DPC_START_REG, &core.DPC_END_REG, &core.DPC_CURRENT_REG, &core.DPC_STATUS_REG,
                           &core.DPC_CLOCK_REG, &core.DPC_BUFBUSY_REG, &core.DPC_PIPEBUSY_REG, &core.DPC_TMEM_REG}) {
        *dpc = r++;
    }
    for (uint32_t** vi :
         {&core.VI_STATUS_REG, &core.VI_ORIGIN_REG, &core.VI_WIDTH_REG, &core.VI_INTR_REG, &core.VI_V_CURRENT_LINE_REG,
          &core.VI_TIMING_REG, &core.VI_V_SYNC_REG, &core.VI_H_SYNC_REG, &core.VI_LEAP_REG, &core.VI_H_START_REG,
          &core.VI_V_START_REG, &core.VI_V_BURST_REG, &core.VI_X_SCALE_REG, &core.VI_Y_SCALE_REG}) {
        *vi = r++;
    }
    core.checkInterrupts = noInterrupts;
}

void queueWorkload(Application& app, uint64_t id, uint64_t presentId, uint32_t address, uint32_t gameRate) {
    WorkloadSlot& workload = app.workloadQueue->slot(app.workloadQueue->writeCursor());
    workload.begin(id);
    // Address 0 queues a workload with no framebuffer pair.
    if (address != 0) {
        workload.addFramebufferPair(address, 0, 2, 320, 0);
        // Coordinates are given times four: 320 << 2 = 1280 by 240 << 2 = 960.
        workload.fbPairs[0].drawColorRect = FixedRect(0, 0, 320 << 2, 240 << 2);
    }
    workload.workloadId = id;
    workload.presentId = presentId;
    workload.gameRate = gameRate;
    workload.viFbSize = {320, 240};
    workload.repeat = false;
    // All fields are set first, since advancing hands the slot to the workload thread.
    app.workloadQueue->advanceToNextWorkload();
}

void queuePresent(Application& app, uint64_t id, uint64_t workloadId, const VI& vi) {
    Present& present = app.presentQueue->writePresent();
    present.vi = vi;
    present.presentId = id;
    present.workloadId = workloadId;
    present.repeat = false;
    app.presentQueue->advanceToNextPresent();
}

bool waitForPresents(Application& app, uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (app.presentQueue->swapChainPresents.load() < count && std::chrono::steady_clock::now() < deadline) {
        sorvo::MainThreadTasks::instance().runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The counter is read again here, so a count reached just as the deadline passes still
    // succeeds.
    return app.presentQueue->swapChainPresents.load() >= count;
}

void targetSixtyHertz(Application& app) {
    app.userConfig.refreshRate = UserConfiguration::RefreshRate::Manual;
    app.userConfig.refreshRateTarget = 60;
}

void holdFrameBudget(Application& app) {
    app.workloadQueue->clock = [] { return int64_t(0); };
    // The rate is written under the configuration mutex of the shared queue resources.
    std::lock_guard lock(app.sharedQueueResources->configurationMutex);
    app.sharedQueueResources->displayRefreshRate = 0;
}

} // namespace Vesk::test
