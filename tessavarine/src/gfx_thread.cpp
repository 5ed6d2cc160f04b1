// The "Gfx Thread": the one thread that creates and calls the renderer context.

#include <chrono>
#include <cstring>

#include "event_state.h"
#include "event_threads.h"
#include "tessavarine/displaylist_events.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/input.h"
#include "tessavarine/rsp.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/threads.h"

namespace tessavarine {
namespace {

// Written and read by the Gfx Thread; the renderer reads it during update_screen.
renderer::ViRegisters gfx_vi_regs{};

// instant_present belongs to the caller's loop. Instant present is therefore enabled once, on the
// first graphics task after the game has started, and never again.
void serve_task(renderer::RendererContext& context, const SpTaskAction& action, bool& instant_present) {
    if (!instant_present && is_game_started()) {
        context.enable_instant_present();
        instant_present = true;
    }
    EventState& state = event_state();
    // The game learns that the RSP part is done before the list is processed
    // and that the RDP part is done after.
    {
        // The lock covers only the post, not send_dl. VI and SI posts are not held up while the
        // list is processed.
        std::lock_guard lock(state.mutex);
        post_event(state.sp, EventMessageSource::SP);
    }
    measure_input_latency();
    // The same display-list address goes to all three extension hooks: one before send_dl and two
    // after the DP post.
    const uint32_t displaylist = action.task.data_ptr;
    extensions::on_displaylist_submitted(displaylist);
    context.send_dl(&action.task);
    {
        std::lock_guard lock(state.mutex);
        post_event(state.dp, EventMessageSource::DP);
    }
    extensions::on_displaylist_parsed(displaylist);
    extensions::on_displaylist_completed(displaylist);
}

void serve_screen_update(renderer::RendererContext& context, const ScreenUpdateAction& action) {
    // Copied before update_screen because the renderer reads these registers through get_vi_regs
    // during that call.
    gfx_vi_regs = action.regs;
    context.update_screen();
    // Published after every screen update. get_display_refresh_rate and get_resolution_scale on
    // other threads read these values.
    renderer_results().display_refresh_rate.store(context.get_display_framerate(), std::memory_order_relaxed);
    renderer_results().resolution_scale.store(context.get_resolution_scale(), std::memory_order_relaxed);
}

} // namespace

// Points at the Gfx Thread's own copy, which serve_screen_update overwrites on each screen update.
renderer::ViRegisters* renderer::get_vi_regs() { return &gfx_vi_regs; }

void gfx_thread_func(uint8_t* rdram, moodycamel::LightweightSemaphore* ready, renderer::WindowHandle window) {
    set_native_thread_name("Gfx Thread");
    set_native_thread_priority(ThreadPriority::Normal);

    // old_config holds the last config the context accepted. It is replaced only when
    // update_config returns true, so a rejected change is compared again on the next config
    // action.
    renderer::GraphicsConfig old_config = renderer::get_graphics_config();
    std::unique_ptr<renderer::RendererContext> context =
        renderer::create_render_context(rdram, window, old_config.developer_mode);
    // Stored before the validity check, so a failure message can name the API that was tried.
    renderer_results().chosen_api.store(context->get_chosen_api(), std::memory_order_relaxed);
    if (!context->valid()) {
        renderer_results().setup_result.store(context->get_setup_result(), std::memory_order_relaxed);
        // The semaphore's release orders the results before the starter reads them.
        ready->signal();
        return;
    }
    if (event_callbacks().gfx_init_callback != nullptr) {
        event_callbacks().gfx_init_callback();
    }
    rsp::init();
    ready->signal();

    bool instant_present = false;
    GfxAction action;
    while (!is_exited()) {
        // The 1 ms timeout lets the loop recheck is_exited even when no action arrives.
        if (!gfx_actions().wait_dequeue_timed(action, std::chrono::milliseconds(1))) {
            continue;
        }
        if (const auto* task = std::get_if<SpTaskAction>(&action)) {
            serve_task(*context, *task, instant_present);
        } else if (const auto* update = std::get_if<ScreenUpdateAction>(&action)) {
            serve_screen_update(*context, *update);
        } else {
            // The action carries no config, and the current one is read when it is served. Several
            // queued changes therefore all apply the latest config.
            renderer::GraphicsConfig new_config = renderer::get_graphics_config();
            if (context->update_config(old_config, new_config)) {
                old_config = new_config;
            }
        }
    }

    // The context is shut down only after graphics_shutdown_ready is acquired.
    graphics_shutdown_ready().acquire();
    context->shutdown();
}

} // namespace tessavarine
