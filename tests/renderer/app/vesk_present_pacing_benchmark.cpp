// How late the present thread hands frames to the swap chain against their
// slots (the previous frame's hand-over plus the target rate's period), with
// frame interpolation on: a game of 30 or 20 Hz shown at 60 Hz on lavapipe in
// a 640 x 480 window, over 300 display frames. The game closes a workload and
// queues its present on its own clock, as the Gfx Thread does; the workload
// thread draws each display frame for a set time (the frame services stand in
// for the framebuffer layers and sleep under the frame lock), so that it draws
// the later frames of a set, or the next workload's, while the present thread
// shows the earlier ones. With the CPU's changes, every present carries an
// operation, and the game takes the framebuffer-changes lock before it queues
// the present, as the Gfx Thread does to upload the CPU's writes: how long it
// waits for that lock is measured too.
//
// Counters, in milliseconds: late_* over every frame but the first, ilate_*
// over the interpolated frames (the second and later of a set); *_misses count
// frames a whole period or more after their slot; frames counts the frames
// handed over of the 300 (stale presents are skipped); lock_to_list_* is the
// present thread's time from asking for the frame lock to the list recorded
// after it (its wait for the workload's frame under way, then its operations
// or its recording); gfx_wait_* is the game's wait for the changes lock. The
// frame budget's clock stands still: no frame is dropped to catch up, so every
// version draws the same frames. A loaded machine spreads the figures from
// run to run: take the medians of several runs
// (--benchmark_repetitions=5 --benchmark_report_aggregates_only=true).

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../../rhi/sdl_video.h"
#include "application_host.h"
#include "fake_frame_services.h"
#include "morvex_test/private_x_server.h"
#include "morvex_test/temp_folder.h"
#include "sorvo_window/main_thread_tasks.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_workload_ring.h"

namespace Vesk::test {
namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t TargetRate = 60;
constexpr uint32_t DisplayFrames = 300;

// Draws every display frame for `frameCost` before it records it.
class TimedFrameServices : public FakeFrameServices {
public:
    std::chrono::microseconds frameCost{0};

    void recordWorkload(const FrameRequest& request, WorkloadSlot& workload, sorvo::RenderCommandList* list) override {
        std::this_thread::sleep_for(frameCost);
        FakeFrameServices::recordWorkload(request, workload, list);
    }
};

// When the present thread hands each frame over, and whether it was an
// interpolated one. Present thread only until the run has ended.
class HandOverLog : public ThreadPointListener {
public:
    struct HandOver {
        Clock::time_point time;
        bool interpolated = false;
    };

    void reached(ThreadPoint point) override {
        if (point == ThreadPoint::PresentSettingsRead) {
            nextInterpolated = false;
        } else if (point == ThreadPoint::PresentNextFrame) {
            nextInterpolated = true;
        } else if (point == ThreadPoint::PresentWaitsForFrameLock) {
            lockAsked = Clock::now();
        } else if (point == ThreadPoint::PresentFrameRecorded && lockAsked != Clock::time_point{}) {
            frameLockWaits.push_back(Clock::now() - lockAsked);
            lockAsked = {};
        } else if (point == ThreadPoint::PresentHandsOverFrame) {
            handOvers.push_back({Clock::now(), nextInterpolated});
        }
    }

    std::vector<HandOver> handOvers;
    // From asking for the frame lock to the list recorded after it.
    std::vector<Clock::duration> frameLockWaits;

private:
    bool nextInterpolated = false;
    Clock::time_point lockAsked{};
};

struct Spread {
    double median = 0.0;
    double p95 = 0.0;
    double max = 0.0;
    uint32_t misses = 0;
};

Spread spreadOf(std::vector<double> values, double missFrom) {
    Spread spread;
    if (values.empty()) return spread;
    std::sort(values.begin(), values.end());
    spread.median = values[values.size() / 2];
    spread.p95 = values[size_t(std::ceil(0.95 * double(values.size()))) - 1];
    spread.max = values.back();
    spread.misses = uint32_t(std::count_if(values.begin(), values.end(), [&](double v) { return v >= missFrom; }));
    return spread;
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Sleeps until `until`, running the window work the present thread posts to
// this (the main) thread meanwhile.
void sleepUntil(Clock::time_point until) {
    while (Clock::now() < until) {
        sorvo::MainThreadTasks::instance().runPending();
        std::this_thread::sleep_until(std::min(until, Clock::now() + std::chrono::milliseconds(1)));
    }
}

// Arguments: game rate (Hz), the time each display frame takes (ms), whether
// every present carries the CPU's changes (0 or 1).
void InterpolatedPresentsAgainstTheirSlots(benchmark::State& state) {
    const uint32_t gameRate = uint32_t(state.range(0));
    const bool cpuChanges = state.range(2) != 0;
    static morvex::test::PrivateXServer xServer{800, 600};
    if (!xServer.start()) {
        state.SkipWithError("no X server of the program's own");
        return;
    }
    setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
    setenv("XDG_RUNTIME_DIR", std::filesystem::temp_directory_path().c_str(), 0);
    if (!sorvo::test::initX11Video()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    SDL_Window* window = SDL_CreateWindow("vesk present pacing", 0, 0, 640, 480, SDL_WINDOW_VULKAN);
    sorvo::MainThreadTasks::instance().setMainThread();
    SDL_PumpEvents();
    HostMemories host;
    host.wire(window);
    morvex::test::TempFolder folder;
    ApplicationConfiguration config;
    config.detectDataPath = false;
    config.useConfigurationFile = false;
    config.appDataPath = folder.path() / "vesk";

    HandOverLog record;
    auto app = std::make_unique<Application>(host.core, config);
    auto owned = std::make_unique<TimedFrameServices>();
    TimedFrameServices* services = owned.get();
    services->targetAddress = Framebuffer;
    services->displayed = true;
    services->frameCost = std::chrono::microseconds(state.range(1) * 1000);
    app->setFrameServices(std::move(owned));
    app->userConfig.idleWorkActive = false;
    targetSixtyHertz(*app);
    if (app->setup(0) != Application::SetupResult(0)) {
        state.SkipWithError("the application could not be set up");
        return;
    }
    holdFrameBudget(*app);
    // The virtual X server's stand-in for vertical blanks keeps a clock of its
    // own, which would move the hand-overs to it: the chain presents at once,
    // and what is measured is the present thread's own lateness. The chain is
    // made again at the first present, before which the thread reads nothing.
    app->swapChain->setVsyncEnabled(false);
    app->sharedQueueResources->threadPoints.listener.store(&record);

    // A first workload makes the targets; its frames are not counted.
    const VI vi = ntscVI(Framebuffer);
    queueWorkload(*app, 1, 0, Framebuffer, gameRate);
    queuePresent(*app, 1, 1, vi);
    waitForPresents(*app, 2);
    app->presentQueue->waitForIdle();
    const size_t counted = record.handOvers.size();

    const uint32_t framesPerWorkload = TargetRate / gameRate;
    const uint64_t workloads = DisplayFrames / framesPerWorkload;
    const auto gamePeriod = std::chrono::nanoseconds(1000000000 / gameRate);
    std::vector<double> gfxWaits;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        for (uint64_t w = 2; w < workloads + 2; w++) {
            sleepUntil(start + (w - 2) * gamePeriod);
            queueWorkload(*app, w, w - 1, Framebuffer, gameRate);
            Present& present = app->presentQueue->writePresent();
            present.fbOperations.clear();
            if (cpuChanges) {
                const Clock::time_point asked = Clock::now();
                std::lock_guard lock(app->presentQueue->mutex());
                gfxWaits.push_back(milliseconds(Clock::now() - asked));
                present.fbOperations.emplace_back();
            }
            queuePresent(*app, w, w, vi);
        }
        app->presentQueue->waitForPresentId(workloads + 1);
        app->workloadQueue->waitForIdle();
        app->presentQueue->waitForIdle();
    }

    const double period = 1000.0 / TargetRate;
    std::vector<double> late;
    std::vector<double> interpolatedLate;
    for (size_t k = counted + 1; k < record.handOvers.size(); k++) {
        const double value = milliseconds(record.handOvers[k].time - record.handOvers[k - 1].time) - period;
        late.push_back(value);
        if (record.handOvers[k].interpolated) interpolatedLate.push_back(value);
    }
    const Spread all = spreadOf(late, period);
    const Spread interpolated = spreadOf(interpolatedLate, period);
    state.counters["frames"] = double(record.handOvers.size() - counted);
    state.counters["late_median"] = all.median;
    state.counters["late_p95"] = all.p95;
    state.counters["late_max"] = all.max;
    state.counters["late_misses"] = all.misses;
    state.counters["ilate_median"] = interpolated.median;
    state.counters["ilate_p95"] = interpolated.p95;
    state.counters["ilate_max"] = interpolated.max;
    state.counters["ilate_misses"] = interpolated.misses;
    std::vector<double> lockWaits;
    for (Clock::duration wait : record.frameLockWaits) lockWaits.push_back(milliseconds(wait));
    const Spread locked = spreadOf(lockWaits, period);
    state.counters["lock_to_list_median"] = locked.median;
    state.counters["lock_to_list_max"] = locked.max;
    if (cpuChanges) {
        const Spread waits = spreadOf(gfxWaits, period);
        state.counters["gfx_wait_p95"] = waits.p95;
        state.counters["gfx_wait_max"] = waits.max;
    }

    app.reset();
    SDL_DestroyWindow(window);
    SDL_Quit();
}
BENCHMARK(InterpolatedPresentsAgainstTheirSlots)
    ->ArgNames({"game_hz", "frame_ms", "cpu_changes"})
    ->ArgsProduct({{30, 20}, {4, 8, 12}, {0, 1}})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace Vesk::test
