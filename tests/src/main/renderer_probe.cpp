/*
 * Lets a test's child process reach the renderer the program builds and count its VI ticks:
 * probe_renderer puts make_context and count_vi in as the program's callbacks. The context pointer
 * is published with a release store and read with an acquire load, so a non-null probed_context()
 * points at a fully built context.
 */
#include "renderer_probe.h"

#include <atomic>

#include "game_frame_picture.h"
#include "pellnor/debug_harness.h"

namespace pellnor::test {
namespace {

// Written once by the Gfx Thread; read by the game thread.
std::atomic<renderer::VeskContext*> context{nullptr};
// Written by the VI Thread; read by any.
std::atomic<uint64_t> ticks{0};

std::unique_ptr<tessavarine::renderer::RendererContext>
make_context(uint8_t* rdram, tessavarine::renderer::WindowHandle window, bool developer_mode) {
    renderer::VeskContextOptions options;
    options.microcode_text = microcode_text_segments();
    options.microcode_data = microcode_data_segments();
    auto made = std::make_unique<renderer::VeskContext>(rdram, window, developer_mode, options);
    // Only the raw pointer is kept here; the returned unique_ptr owns the context.
    context.store(made.get(), std::memory_order_release);
    return made;
}

void count_vi() {
    ticks.fetch_add(1, std::memory_order_acq_rel);
    quellmar::debug::on_vi();
}

} // namespace

void probe_renderer(morvex::Configuration& config) {
    config.renderer_callbacks.create_render_context = make_context;
    config.events_callbacks.vi_callback = count_vi;
}

renderer::VeskContext* probed_context() { return context.load(std::memory_order_acquire); }

uint64_t vi_ticks() { return ticks.load(std::memory_order_acquire); }

} // namespace pellnor::test
