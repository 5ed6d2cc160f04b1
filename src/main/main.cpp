// The process entry: wires the parts of the application together and hands
// control to the runtime, which keeps this thread as the main thread until the
// program quits.

#include <SDL2/SDL.h>

#include <cstdio>

#include "file_dialog/nfd.h"
#include "morvex/game_registry.h"
#include "morvex/start.h"
#include "morvex/version.h"
#include "pellnor/audio_output.h"
#include "pellnor/configuration.h"
#include "pellnor/data_folder.h"
#include "pellnor/debug_harness.h"
#include "pellnor/game_description.h"
#include "pellnor/mod_wiring.h"
#include "pellnor/patch_functions.h"
#include "pellnor/platform_paths.h"
#include "pellnor/registration.h"
#include "pellnor/settings_files.h"
#include "pellnor/ui_wiring.h"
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

} // namespace

int main(int argc, char** argv) {
    quellmar::debug::init(argc, argv);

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
    pellnor::register_game_setting_exports();
    pellnor::register_overlays();
    pellnor::register_patches();
    pellnor::load_config();
    pellnor::install_ui();

    bool started = morvex::start(pellnor::make_configuration(version));
    NFD_Quit();
    // Without RDRAM nothing ran: that is a failed start, not a normal quit.
    return started ? 0 : 1;
}
