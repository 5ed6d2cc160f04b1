#include "game_in_window.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <optional>

#include "game_microcode.h"
#include "pellnor/debug_harness.h"
#include "pellnor/registration.h"
#include "pellnor/window.h"
#include "pellnor_test/synthetic_program.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/input.h"

extern "C" void morvex_entrypoint(uint8_t* rdram, morvex_context* ctx);

namespace quellmar::test {

namespace {

// A small window: presenting costs little on the software driver, and the
// picture fills it at twice the N64's size.
constexpr int window_width = 640;
constexpr int window_height = 480;

// The run's state: set before the runtime starts, then used by the game
// thread alone, but for `rdram`, which the game's init hook stores on the
// "Game Start Thread".
struct Run {
    const GameInWindow* asked = nullptr;
    std::optional<ScriptFollower> follower;
    std::atomic<uint8_t*> rdram{nullptr};
};
Run run;

bool scripted_input(int controller, uint16_t* buttons, float* x, float* y) {
    uint8_t* rdram = run.rdram.load(std::memory_order_acquire);
    if (controller > 1) return false;
    *x = 0.0f;
    *y = 0.0f;
    *buttons = 0;
    if (rdram == nullptr) return true;
    if (controller == 0) run.asked->on_read(rdram, *run.follower, run.follower->observe(rdram));
    *buttons = run.follower->buttons(rdram, controller);
    return true;
}

tessavarine::input::connected_device_info_t two_controllers(int controller) {
    if (controller > 1) return {};
    return {tessavarine::input::Device::N64Controller, tessavarine::input::Pak::None};
}

void keep_rdram(uint8_t* rdram, morvex_context* ctx) {
    quellmar::debug::on_game_init(rdram, ctx);
    run.rdram.store(rdram, std::memory_order_release);
}

tessavarine::renderer::WindowHandle small_window(void* gfx) {
    const tessavarine::renderer::WindowHandle handle = pellnor::create_window(gfx);
    SDL_SetWindowSize(pellnor::window, window_width, window_height);
    return handle;
}

// The console's own picture: native resolution and aspect, no antialiasing,
// the game's own frame rate, shown whole.
void set_graphics() {
    namespace renderer = tessavarine::renderer;
    renderer::GraphicsConfig config;
    config.res_option = renderer::Resolution::Original;
    config.hr_option = renderer::HUDRatioMode::Original;
    config.ar_option = renderer::AspectRatio::Original;
    config.msaa_option = renderer::Antialiasing::None;
    config.rr_option = renderer::RefreshRate::Original;
    config.ds_option = 1;
    renderer::set_graphics_config(config);
}

void adjust(morvex::Configuration& config) {
    set_graphics();
    pellnor::test::probe_renderer(config, {cartridge_microcode_text(), cartridge_microcode_data()},
                                  run.asked->on_task);
    if (run.asked->on_vi != nullptr) config.events_callbacks.vi_callback = run.asked->on_vi;
    config.input_callbacks.get_input = scripted_input;
    config.input_callbacks.get_connected_device_info = two_controllers;
    config.gfx_callbacks.create_window = small_window;
}

} // namespace

void run_game_in_window(const GameInWindow& asked) {
    run.asked = &asked;
    run.follower.emplace(*asked.script);
    std::filesystem::create_directories(asked.data_folder);
    pellnor::test::run_synthetic_program({.data_folder = asked.data_folder,
                                          .arguments = {"--autostart", "--mute"},
                                          .entry = morvex_entrypoint,
                                          .adjust = adjust,
                                          .rom = asked.rom,
                                          .on_init = keep_rdram,
                                          .register_code = [] {
                                              pellnor::register_overlays();
                                              pellnor::register_patches();
                                          }});
}

} // namespace quellmar::test
