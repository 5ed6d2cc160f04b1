/*
 * Wraps the program's real renderer context so tests can observe it. probe_renderer puts a factory
 * and a VI callback into the configuration before start. The factory builds the real context with
 * the given microcode, publishes it and hands it to a wrapper. The wrapper forwards every call,
 * times tasks, and after each task or screen update stores the front end's workload and present
 * counters together with the framebuffer being shown. wait_until_shown polls that snapshot until
 * the wanted framebuffer appears, then waits for the recorded workload and present IDs. VI
 * callbacks are counted separately.
 */
#include "pellnor_test/renderer_probe.h"

#include <time.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "pellnor/debug_harness.h"
#include "tessavarine/events.h"
#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_workload_ring.h"
#include "vesk_dl/vesk_state.h"

namespace pellnor::test {

uint64_t thread_cpu_nanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // CPU time of the calling thread only, so time the thread spends blocked is not counted.
    return uint64_t(now.tv_sec) * 1000000000u + uint64_t(now.tv_nsec);
}

namespace {

using tessavarine::renderer::GraphicsConfig;

// Written before the runtime starts; read by the Gfx Thread.
ProbedMicrocode microcode;
// When set, it is called on the Gfx Thread after each task with the task and the CPU nanoseconds
// the task took.
TaskObserver task_observer = nullptr;
// Written once by the Gfx Thread; read by the game thread.
std::atomic<renderer::VeskContext*> context{nullptr};
// Written by the VI Thread; read by any.
std::atomic<uint64_t> ticks{0};
// What the front end had handed on at the Gfx Thread's last task or screen
// update, published by it; read by any. The framebuffer is the one the VI
// showed at the last screen update.
struct Progress {
    uint64_t workload = 0;
    uint64_t present = 0;
    uint32_t shown = 0;
};
std::mutex progress_mutex;
// Guarded by progress_mutex. The three values are replaced together, so a reader never pairs a
// framebuffer with counters from a different update.
Progress progress;

// The program's context with the front end's progress published.
class ProbedContext final : public tessavarine::renderer::RendererContext {
public:
    explicit ProbedContext(std::unique_ptr<renderer::VeskContext> made) : inner(std::move(made)) {
        // The base class keeps these as fields, so they are copied from the real context once, at
        // construction.
        setup_result = inner->get_setup_result();
        chosen_api = inner->get_chosen_api();
    }

    bool valid() override { return inner->valid(); }
    bool update_config(const GraphicsConfig& old_config, const GraphicsConfig& new_config) override {
        return inner->update_config(old_config, new_config);
    }
    void enable_instant_present() override { inner->enable_instant_present(); }
    void send_dl(const OSTask* task) override {
        const uint64_t start = thread_cpu_nanoseconds();
        inner->send_dl(task);
        // Only the forwarded call is timed. Publishing comes after, so its lock is not counted.
        if (task_observer != nullptr) task_observer(task, thread_cpu_nanoseconds() - start);
        publish();
    }
    void update_screen() override {
        inner->update_screen();
        publish();
    }
    void shutdown() override { inner->shutdown(); }
    uint32_t get_display_framerate() const override { return inner->get_display_framerate(); }
    float get_resolution_scale() const override { return inner->get_resolution_scale(); }

private:
    void publish() {
        Vesk::Application* app = inner->application();
        // With no application yet there is nothing to publish, and the previous snapshot stays.
        if (app == nullptr) return;
        std::lock_guard lock(progress_mutex);
        progress = {app->state->workloadCounter, app->state->presentCounter, osViGetCurrentFramebuffer()};
    }

    std::unique_ptr<renderer::VeskContext> inner;
};

std::unique_ptr<tessavarine::renderer::RendererContext>
make_context(uint8_t* rdram, tessavarine::renderer::WindowHandle window, bool developer_mode) {
    renderer::VeskContextOptions options;
    options.microcode_text = microcode.text;
    options.microcode_data = microcode.data;
    auto made = std::make_unique<renderer::VeskContext>(rdram, window, developer_mode, options);
    // The release store pairs with the acquire in probed_context, so a reader of the pointer sees
    // a fully built context. The wrapper owns that context from here on.
    context.store(made.get(), std::memory_order_release);
    return std::make_unique<ProbedContext>(std::move(made));
}

void count_vi() {
    ticks.fetch_add(1, std::memory_order_acq_rel);
    // count_vi takes the vi_callback slot, so it passes the tick on to the debug harness's VI hook
    // itself.
    quellmar::debug::on_vi();
}

} // namespace

void probe_renderer(morvex::Configuration& config, const ProbedMicrocode& tables, TaskObserver observer) {
    // Must run before the runtime starts, because the Gfx Thread reads microcode and task_observer
    // without locking.
    microcode = tables;
    task_observer = observer;
    config.renderer_callbacks.create_render_context = make_context;
    config.events_callbacks.vi_callback = count_vi;
}

renderer::VeskContext* probed_context() { return context.load(std::memory_order_acquire); }

uint64_t vi_ticks() { return ticks.load(std::memory_order_acquire); }

bool wait_until_shown(uint32_t framebuffer, std::chrono::milliseconds limit) {
    // Fails at once if the Gfx Thread has not built a context or the context has no application.
    Vesk::Application* app = probed_context() != nullptr ? probed_context()->application() : nullptr;
    if (app == nullptr) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Progress seen;
    for (;;) {
        {
            std::lock_guard lock(progress_mutex);
            seen = progress;
        }
        if (seen.shown == framebuffer) break;
        // The deadline is checked after each look, so a zero limit still checks the snapshot once.
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // These waits run outside the lock and return once the workload and present recorded in the
    // matching snapshot are done.
    app->workloadQueue->waitForWorkloadId(seen.workload);
    app->presentQueue->waitForPresentId(seen.present, nullptr);
    return true;
}

} // namespace pellnor::test
