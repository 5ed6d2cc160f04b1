#include "game_in_window.h"

#include <SDL2/SDL.h>

#include "game_microcode.h"
#include "game_test/scripted_pads.h"
#include "pellnor/debug_harness.h"
#include "pellnor/registration.h"
#include "pellnor/window.h"
#include "pellnor_test/synthetic_program.h"
#include "tessavarine/graphics_config.h"

extern "C" void morvex_entrypoint(uint8_t* rdram, morvex_context* ctx);

namespace quellmar::test {

namespace {

// A small window: presenting costs little on the software driver, and the
// picture fills it at twice the N64's size.
constexpr int window_width = 640;
constexpr int window_height = 480;

// The run asked for: set before the runtime starts.
const GameInWindow* asked = nullptr;

void keep_rdram(uint8_t* rdram, morvex_context* ctx) {
    quellmar::debug::on_game_init(rdram, ctx);
    scripted_pads.rdram.store(rdram, std::memory_order_release);
}

tessavarine::renderer::WindowHandle small_window(void* gfx) {
    const tessavarine::renderer::WindowHandle handle = pellnor::create_window(gfx);
    SDL_SetWindowSize(pellnor::window, window_width, window_height);
    // The program centres its full-size window, which on a screen narrower
    // than that starts partly off it, where the X server has no pixels of it
    // to give back: the small window goes into the corner.
    SDL_SetWindowPosition(pellnor::window, 0, 0);
    return handle;
}

// The console's own picture: native resolution and aspect, no antialiasing,
// the game's own frame rate, shown whole. The target keeps 16 bits a channel,
// on any machine, as the painters model it: a draw's colour stays finer than
// the 8-bit step the write-back rounds it to, and a blend over it mixes that
// finer value (an 8-bit target would round each draw and each blend).
void set_graphics() {
    namespace renderer = tessavarine::renderer;
    renderer::GraphicsConfig config;
    config.res_option = renderer::Resolution::Original;
    config.hr_option = renderer::HUDRatioMode::Original;
    config.ar_option = renderer::AspectRatio::Original;
    config.msaa_option = renderer::Antialiasing::None;
    config.rr_option = renderer::RefreshRate::Original;
    config.ds_option = 1;
    config.hpfb_option = renderer::HighPrecisionFramebuffer::On;
    renderer::set_graphics_config(config);
}

void adjust(morvex::Configuration& config) {
    set_graphics();
    pellnor::test::probe_renderer(config, {cartridge_microcode_text(), cartridge_microcode_data()}, asked->on_task);
    if (asked->on_vi != nullptr) config.events_callbacks.vi_callback = asked->on_vi;
    use_scripted_pads(config, *asked->script, asked->on_read);
    config.gfx_callbacks.create_window = small_window;
}

} // namespace

void run_game_in_window(const GameInWindow& run) {
    asked = &run;
    std::filesystem::create_directories(run.data_folder);
    pellnor::test::run_synthetic_program({.data_folder = run.data_folder,
                                          .arguments = {"--autostart", "--mute"},
                                          .entry = morvex_entrypoint,
                                          .adjust = adjust,
                                          .rom = run.rom,
                                          .on_init = keep_rdram,
                                          .register_code = [] {
                                              pellnor::register_overlays();
                                              pellnor::register_patches();
                                          }});
}

} // namespace quellmar::test
