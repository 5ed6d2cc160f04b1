#include "pellnor/debug_harness.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include "game_kernel/memory_map.h"
#include "morvex/start.h"
#include "morvexui/ui_state.h"
#include "pellnor/harness_script.h"
#include "pellnor/n64_pad.h"
#include "pellnor/private_files.h"
#include "pellnor/rumble.h"
#include "pellnor/script_runner.h"
#include "pellnor/window.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/runtime_state.h"

namespace quellmar::debug {
namespace {

constexpr auto autostart_delay = std::chrono::milliseconds(1500);
constexpr const char8_t* autostart_game = u8"quellmar.n64.us";

struct Harness {
    // Made by init before the runtime starts; used afterwards by the VI Thread
    // and the game thread that reads controllers (the runner guards itself).
    std::unique_ptr<ScriptRunner> runner;
    // Written once by the game's on-init hook on the "Game Start Thread"; read
    // by the game thread that reads controllers.
    std::atomic<uint8_t*> rdram{nullptr};
    // The game's running mode as of its last controller read, -1 before one.
    // The game writes the mode with plain stores, so only a game thread may
    // read it; the VI Thread reads this copy.
    std::atomic<int> running_mode{-1};
};

Harness& harness() {
    static Harness state;
    return state;
}

int running_mode() { return harness().running_mode.load(std::memory_order_acquire); }

// On the game thread, whose writes of the mode come before this read.
void note_running_mode() {
    if (uint8_t* rdram = harness().rdram.load(std::memory_order_acquire)) {
        harness().running_mode.store(static_cast<int16_t>(read(rdram, kernel::running_mode)),
                                     std::memory_order_release);
    }
}

int push_event(SDL_Event& event) { return SDL_PushEvent(&event); }

// The window is made on the main thread before the VI Thread starts.
uint32_t window_id() { return pellnor::window != nullptr ? SDL_GetWindowID(pellnor::window) : 0; }

RunnerServices program_services() {
    RunnerServices services;
    services.game_started = tessavarine::is_game_started;
    services.running_mode = running_mode;
    services.capture_window = capture_window;
    services.quit = tessavarine::quit;
    services.push_event = push_event;
    services.window_id = window_id;
    return services;
}

void autostart() {
    std::this_thread::sleep_for(autostart_delay);
    std::fprintf(stderr, "[debug] autostart\n");
    morvex::start_game(autostart_game);
    morvexui::hide_all_contexts();
}

} // namespace

void init(int argc, char** argv) {
    disable_window_restoration();
    const Options options = parse_command_line(argc, argv);
    std::vector<Step> steps;
    for (const std::string& script : options.scripts) {
        load_script(script, steps);
    }
    // A macOS hint; elsewhere a program in the background keeps running anyway.
    if (options.background) SDL_SetHint("SDL_MAC_BACKGROUND_APP", "1");
    // SDL's silent driver: audio opens and plays into nothing.
    if (options.mute) setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (!steps.empty()) {
        install_crash_handler();
        const std::string refusal = pellnor::prepare_private_folder(options.shots_folder);
        if (!refusal.empty()) {
            std::fprintf(stderr, "[debug] screenshot folder %s cannot be used: %s\n", options.shots_folder.c_str(),
                         refusal.c_str());
        }
        tessavarine::error_handling::set_headless(true);
    }
    harness().runner =
        std::make_unique<ScriptRunner>(std::move(steps), options.autostart, options.shots_folder, program_services());
    if (options.autostart) std::thread(autostart).detach();
}

void on_game_init(uint8_t* rdram, morvex_context*) { harness().rdram.store(rdram, std::memory_order_release); }

void on_vi() {
    if (ScriptRunner* runner = harness().runner.get()) runner->on_vi();
    morvex::update_rumble();
}

bool get_input(int controller, uint16_t* buttons, float* x, float* y) {
    note_running_mode();
    ScriptRunner* runner = harness().runner.get();
    if (runner != nullptr && runner->injected_input(controller, buttons, x, y)) return true;
    return morvex::get_n64_input(controller, buttons, x, y);
}

void disable_window_restoration() {}

} // namespace quellmar::debug
