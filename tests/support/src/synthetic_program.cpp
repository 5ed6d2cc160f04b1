/*
 * Runs the program's whole start-up with a synthetic game and never returns. It builds argv from
 * the program name and the test's arguments, then sets up the debug harness and audio. It
 * registers a game whose ROM defaults to a minimal built cartridge, stores that ROM and starts the
 * runtime.
 */
#include "pellnor_test/synthetic_program.h"

#include <SDL2/SDL.h>

#include <cstdlib>

#include "morvex/game_registry.h"
#include "morvex_test/cartridge_builder.h"
#include "morvex_test/synthetic_game.h"
#include "pellnor/audio_output.h"
#include "pellnor/configuration.h"
#include "pellnor/debug_harness.h"

namespace pellnor::test {

void run_synthetic_program(const SyntheticProgram& program) {
    std::vector<std::string> words{"quellmar"};
    words.insert(words.end(), program.arguments.begin(), program.arguments.end());
    std::vector<char*> argv;
    // Pointers into words stay valid because words is never resized after this loop.
    for (std::string& word : words) argv.push_back(word.data());
    // Leaves the audio driver choice to SDL rather than to an inherited environment variable.
    unsetenv("SDL_AUDIODRIVER");
    quellmar::debug::init(static_cast<int>(argv.size()), argv.data());
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    reset_audio(48000);

    morvex::register_config_path(program.data_folder);
    const std::vector<uint8_t> rom = !program.rom.empty()
                                         ? program.rom
                                         : morvex::test::CartridgeBuilder().name("QUELL MAR").entry(0x80000400u).bytes();
    morvex::GameEntry game = morvex::test::synthetic_game_entry(rom, u8"quellmar.n64.us", program.entry);
    // A test's own init callback replaces the debug harness's default one.
    game.on_init_callback = program.on_init != nullptr ? program.on_init : quellmar::debug::on_game_init;
    morvex::register_game(game);
    // Exit status 4 marks a ROM that could not be stored or selected. Status 3 below marks start
    // returning.
    if (!morvex::test::store_synthetic_rom(rom, game.game_id, program.data_folder)) std::_Exit(4);
    if (program.register_code) program.register_code();

    morvex::Version version;
    morvex::Version::from_string("0.1.1", version);
    morvex::Configuration config = make_configuration(version);
    if (program.adjust) program.adjust(config);
    morvex::start(config);
    std::_Exit(3);
}

} // namespace pellnor::test
