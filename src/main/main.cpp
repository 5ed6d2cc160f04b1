// The process entry: wires the parts of the application together and hands
// control to the runtime, which keeps this thread as the main thread until the
// program quits.

#include <SDL2/SDL.h>

#include <cstdio>

#include "file_dialog/nfd.h"
#include "morvex/game_registry.h"
#include "morvex/start.h"
#include "morvex/version.h"
#include "morvexui/menus.h"
#include "pellnor/audio_output.h"
#include "pellnor/data_folder.h"
#include "pellnor/game_description.h"
#include "pellnor/input_reads.h"
#include "pellnor/mod_wiring.h"
#include "pellnor/n64_pad.h"
#include "pellnor/no_renderer.h"
#include "pellnor/platform_paths.h"
#include "pellnor/registration.h"
#include "pellnor/rumble.h"
#include "pellnor/settings_files.h"
#include "pellnor/ui_wiring.h"
#include "pellnor/window.h"
#include "tessavarine/error_handling.h"

namespace {

constexpr const char* project_version_text = "0.1.1";

struct PreloadContext {};

// This platform offers no executable preloading.
bool preload_executable(PreloadContext&) { return false; }

void load_controller_mappings() {
    std::filesystem::path path = pellnor::get_program_path() / "morvexcontrollerdb.txt";
    if (SDL_GameControllerAddMappingsFromRW(SDL_RWFromFile(path.c_str(), "rb"), 1) < 0) {
        std::fprintf(stderr, "Failed to load controller mappings: %s\n", SDL_GetError());
    }
}

morvex::Configuration make_configuration(const morvex::Version& version) {
    morvex::Configuration config;
    config.project_version = version;
    config.rsp_callbacks.get_rsp_microcode = get_rsp_microcode;
    config.renderer_callbacks.create_render_context = pellnor::renderer::create_render_context;
    config.audio_callbacks.queue_samples = pellnor::queue_samples;
    config.audio_callbacks.get_frames_remaining = pellnor::get_frames_remaining;
    config.audio_callbacks.set_frequency = pellnor::set_frequency;
    config.gfx_callbacks.create_gfx = pellnor::create_gfx;
    config.gfx_callbacks.create_window = pellnor::create_window;
    config.gfx_callbacks.update_gfx = pellnor::update_gfx;
    config.input_callbacks.poll_input = morvex::poll_inputs;
    config.input_callbacks.get_input = morvex::get_n64_input;
    config.input_callbacks.set_rumble = morvex::set_rumble;
    config.input_callbacks.get_connected_device_info = morvex::get_connected_device_info;
    config.events_callbacks.vi_callback = morvex::update_rumble;
    config.events_callbacks.gfx_init_callback = morvexui::update_supported_options;
    config.threads_callbacks.get_game_thread_name = pellnor::get_game_thread_name;
    // Timer, SP, SI and DP messages that find their queue full wait for room;
    // AI, VI and PI messages are dropped.
    config.message_queue_control = {true, true, true, false, false, false, true};
    return config;
}

} // namespace

int main(int, char**) {
    morvex::Version version;
    if (!morvex::Version::from_string(project_version_text, version)) {
        tessavarine::error_handling::message_box("Invalid version string: 0.1.1");
        return 1;
    }

    PreloadContext preload;
    if (!preload_executable(preload)) {
        std::fprintf(stderr, "Failed to preload executable!\n");
    }

    SDL_InitSubSystem(SDL_INIT_AUDIO);
    pellnor::reset_audio(48000);
    load_controller_mappings();

    morvex::register_config_path(pellnor::get_app_folder_path());
    pellnor::install_mods();
    for (const morvex::GameEntry& entry : pellnor::supported_games) {
        morvex::register_game(entry);
    }
    pellnor::register_overlays();
    pellnor::register_patches();
    pellnor::load_config();
    pellnor::install_ui();

    bool started = morvex::start(make_configuration(version));
    NFD_Quit();
    // Without RDRAM nothing ran: that is a failed start, not a normal quit.
    return started ? 0 : 1;
}
