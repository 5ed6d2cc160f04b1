#pragma once
// The three event threads' work queues and bodies, shared by their start-up.

#include <atomic>
#include <cstdint>
#include <variant>

#include <concurrentqueue/blockingconcurrentqueue.h>

#include "tessavarine/events.h"
#include "tessavarine/ultra_types.h"

namespace tessavarine {

struct SpTaskAction {
    OSTask task; // the Gfx Thread's own copy
};
struct ScreenUpdateAction {
    renderer::ViRegisters regs; // latched at the tick before the one that queued it
};
struct UpdateConfigAction {};
using GfxAction = std::variant<SpTaskAction, ScreenUpdateAction, UpdateConfigAction>;

// Written by game threads, the VI Thread and configuration writers; read by the Gfx Thread.
moodycamel::BlockingConcurrentQueue<GfxAction>& gfx_actions();
// Written by game threads (and the shutdown), read by the SP Task Thread; null ends it.
moodycamel::BlockingConcurrentQueue<OSTask*>& sp_tasks();

// Results the Gfx Thread publishes for other threads.
struct RendererResults {
    std::atomic<renderer::GraphicsApi> chosen_api{renderer::GraphicsApi::Auto};
    std::atomic<renderer::SetupResult> setup_result{renderer::SetupResult::Success};
    std::atomic<uint32_t> display_refresh_rate{60};
    std::atomic<float> resolution_scale{1.0f};
};
RendererResults& renderer_results();

// VIs since start, written by the VI Thread only.
std::atomic<uint64_t>& total_vis();

const events::callbacks_t& event_callbacks();

void vi_thread_func();
void gfx_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready, renderer::WindowHandle window);
void task_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready);

} // namespace tessavarine
