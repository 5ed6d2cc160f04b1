#pragma once
// The program's own start-up in a child process, with a synthetic game in
// place of the real one: the harness's command line, the game registered
// first under the id "--autostart" asks for, its cartridge stored as the ROM,
// and the runtime started on the program's callbacks.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "morvex/start.h"
#include "morvex_abi/context.h"

namespace pellnor::test {

struct SyntheticProgram {
    std::filesystem::path data_folder = {};
    // After the program name; "--autostart" is among them for a started game.
    std::vector<std::string> arguments = {};
    // The game's boot function, on the game thread.
    morvex_func_t* entry = nullptr;
    // May change the program's callbacks before the runtime starts.
    std::function<void(morvex::Configuration&)> adjust = {};
    // The cartridge; empty for one that holds only a header.
    std::vector<uint8_t> rom = {};
    // The game's on-init hook; the harness's own when null.
    morvex_func_t* on_init = nullptr;
    // Registers what the game's code needs besides its entry (code sections,
    // overlays), before the runtime starts.
    std::function<void()> register_code = {};
};

// Does not return: the runtime ends the process (status 0 on a normal quit);
// 4 when the cartridge is refused, 3 when the runtime returns.
[[noreturn]] void run_synthetic_program(const SyntheticProgram& program);

} // namespace pellnor::test
