#pragma once
// A renderer context that records every call, for driving the event threads
// without a GPU. One recording per process (the Gfx Thread makes one context).

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "morvex_test/eventually.h"
#include "tessavarine/events.h"
#include "tessavarine/renderer_context.h"
#include "tessavarine/ultra_types.h"

namespace tessavarine::test {

struct RendererRecording {
    // What the next context will report.
    bool valid = true;
    renderer::SetupResult setup_result = renderer::SetupResult::Success;
    renderer::GraphicsApi chosen_api = renderer::GraphicsApi::Vulkan;
    uint32_t display_framerate = 60;

    std::mutex mutex; // guards everything below; the Gfx Thread writes, tests read
    std::condition_variable changed;
    std::vector<std::string> calls;             // operation names in order
    std::vector<std::string> call_threads;      // native thread name of each call
    std::vector<renderer::ViRegisters> screens; // registers seen by each update_screen
    std::vector<OSTask> tasks;                  // tasks seen by send_dl
    std::vector<bool> config_results;           // each update_config's answer

    // Waits until `done` holds (checked under the mutex) or the time is up.
    template <typename Predicate>
    bool wait_until(Predicate done, std::chrono::milliseconds limit = morvex::test::stuck_limit) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return done(*this); });
    }
};

RendererRecording& recording();

// Installs the recording context factory and a headless message box.
void install_recording_renderer();

// The calling native thread's name.
std::string current_thread_name();

} // namespace tessavarine::test
