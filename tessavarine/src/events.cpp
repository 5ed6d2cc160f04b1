// Start and end of the event threads, and the calls that feed them.

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "event_state.h"
#include "event_threads.h"
#include "guest_words.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/graphics_config.h"

namespace tessavarine {
namespace {

// Started by init_events on the thread that brings the runtime up, joined by
// join_event_threads on the main thread.
struct EventThreads {
    // The threads start default-constructed. join_event_threads therefore checks joinable() first,
    // so a thread that init_events never started is skipped, such as vi after a failed renderer
    // start-up.
    std::thread gfx;
    std::thread sp_task;
    std::thread vi;
};

// Function-local static, so init_events and join_event_threads both get the same object whichever
// runs first.
EventThreads& event_threads() {
    static EventThreads threads;
    return threads;
}

// Copied once at start-up, before the event threads exist.
events::callbacks_t installed_event_callbacks{};

// The text shown for a renderer that did not come up; empty for codes that
// have none.
std::string renderer_failure_text(renderer::SetupResult result, renderer::GraphicsApi api) {
    // Appended only to the API-not-found and device-not-found texts.
    const std::string hint = "\nPlease make sure your GPU drivers and your OS are up to date.";
    switch (result) {
    case renderer::SetupResult::DynamicLibrariesNotFound:
        return "Failed to load dynamic libraries. Make sure the DLLs are next to the morvex executable.";
    case renderer::SetupResult::InvalidGraphicsAPI:
        // The api passed in is the one the Gfx Thread published in chosen_api, which it stores
        // even when the context is invalid.
        return renderer::get_graphics_api_name(api) +
               " is not supported on this platform. Please select a different graphics API.";
    case renderer::SetupResult::GraphicsAPINotFound:
        return "Unable to initialize " + renderer::get_graphics_api_name(api) + "." + hint;
    case renderer::SetupResult::GraphicsDeviceNotFound: return "Unable to find compatible graphics device." + hint;
    // Any other code, Success included, gives an empty string. init_events then skips the message
    // box but still prints to stderr and calls quick_exit.
    default: return {};
    }
}

} // namespace

// Both queues are function-local statics, so they exist before any event thread can reach them.
moodycamel::BlockingConcurrentQueue<GfxAction>& gfx_actions() {
    static moodycamel::BlockingConcurrentQueue<GfxAction> queue(192);
    return queue;
}

moodycamel::BlockingConcurrentQueue<OSTask*>& sp_tasks() {
    static moodycamel::BlockingConcurrentQueue<OSTask*> queue(192);
    return queue;
}

RendererResults& renderer_results() {
    static RendererResults results;
    return results;
}

const events::callbacks_t& event_callbacks() { return installed_event_callbacks; }

// Plain assignment with no lock. It has to run before init_events starts the Gfx Thread, which
// reads the copy through event_callbacks.
void events::set_callbacks(const callbacks_t& callbacks) { installed_event_callbacks = callbacks; }

// Order matters here. The config hook is installed first, then the Gfx and SP Task threads are
// started and both waited for. Only after the renderer result is known to be Success is the VI
// Thread started, so a failed renderer never gets VI ticks.
void init_events(uint8_t* rdram, renderer::WindowHandle window) {
    // A configuration change from now on reaches the Gfx Thread as an action.
    renderer::set_config_changed_hook(&trigger_config_action);

    // Both start at zero, so each wait blocks until its thread signals once.
    moodycamel::LightweightSemaphore gfx_ready{0};
    moodycamel::LightweightSemaphore task_ready{0};
    EventThreads& threads = event_threads();
    threads.gfx = std::thread(gfx_thread_func, rdram, &gfx_ready, window);
    threads.sp_task = std::thread(task_thread_func, rdram, &task_ready);
    gfx_ready.wait();
    task_ready.wait();

    // Read only after both waits, once the Gfx Thread has finished storing the result.
    const auto result = renderer_results().setup_result.load(std::memory_order_relaxed);
    if (result != renderer::SetupResult::Success) {
        const std::string text =
            renderer_failure_text(result, renderer_results().chosen_api.load(std::memory_order_relaxed));
        if (!text.empty()) {
            error_handling::message_box(("An error has been encountered on startup: " + text).c_str());
        }
        // Start-up cannot go on without a renderer.
        std::fprintf(stderr, "Failed to initialize the renderer\n");
        error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
    threads.vi = std::thread(vi_thread_func);
}

void join_event_threads() {
    EventThreads& threads = event_threads();
    if (threads.gfx.joinable()) {
        threads.gfx.join();
    }
    if (threads.vi.joinable()) {
        threads.vi.join();
    }
    // Pushed only after the Gfx and VI joins. Without it the SP Task thread has no signal to end,
    // and its join could wait indefinitely.
    sp_tasks().enqueue(nullptr);
    if (threads.sp_task.joinable()) {
        threads.sp_task.join();
    }
}

// A graphics task is copied whole into the action, so the Gfx Thread works on the task as it stood
// at submission. Any other task passes a host pointer into RDRAM, so the SP Task thread reads the
// game's record in place.
void submit_rsp_task(uint8_t* rdram, uint32_t task) {
    OSTask* host_task = reinterpret_cast<OSTask*>(guest_pointer(rdram, task));
    if (host_task->type == ultra::task_graphics) {
        SpTaskAction action;
        std::memcpy(&action.task, host_task, sizeof(OSTask));
        gfx_actions().enqueue(action);
    } else {
        sp_tasks().enqueue(host_task);
    }
}

void send_si_message() {
    EventState& state = event_state();
    // post_event requires the events mutex, which also orders this SI post against SP, DP and VI
    // posts.
    std::lock_guard lock(state.mutex);
    post_event(state.si, EventMessageSource::SI);
}

// Runs as the config hook inside set_graphics_config, under the configuration mutex. It only
// enqueues, and the Gfx Thread reads the new config later.
void trigger_config_action() { gfx_actions().enqueue(UpdateConfigAction{}); }

// Display returns the rate the Gfx Thread last published, which stays 60 until its first screen
// update. Manual truncates rr_manual_value to an integer. Any other option returns original
// unchanged, so 30 stays 30.
uint32_t get_target_framerate(uint32_t original) {
    const renderer::GraphicsConfig config = renderer::get_graphics_config();
    switch (config.rr_option) {
    case renderer::RefreshRate::Display: return get_display_refresh_rate();
    case renderer::RefreshRate::Manual: return static_cast<uint32_t>(config.rr_manual_value);
    default: return original;
    }
}

// Both values are independent single numbers, so relaxed loads need no ordering with anything
// else.
uint32_t get_display_refresh_rate() { return renderer_results().display_refresh_rate.load(std::memory_order_relaxed); }

float get_resolution_scale() { return renderer_results().resolution_scale.load(std::memory_order_relaxed); }

} // namespace tessavarine
