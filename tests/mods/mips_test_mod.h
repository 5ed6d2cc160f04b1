#pragma once
// Mods and a small game built by the test the way the real ones are: C
// compiled with the MIPS cross compiler, linked with the relocations kept, and
// described by a mod symbol file ("mod_syms.bin" and "mod_binary.bin").

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "morvex_test/mips_toolchain.h"

namespace morvex::test {

// A game function the mod calls, hooks or replaces.
struct GameFunction {
    std::string name;
    uint32_t section_rom = 0;
    uint32_t section_vram = 0;
    uint32_t vram = 0;
};

struct MipsModSpec {
    std::string c_source;
    // Called functions the mod imports, by name, and the dependency each comes
    // from ("*" the game and runtime, "." the mod itself, else a mod id).
    std::vector<std::pair<std::string, std::string>> imports;
    // Events the mod declares; its code raises one by calling it.
    std::vector<std::string> events;
    // {function, dependency, event}: the function runs when the event triggers.
    std::vector<std::tuple<std::string, std::string, std::string>> callbacks;
    std::vector<GameFunction> game_calls;
    // {mod function, game function, at return}.
    std::vector<std::tuple<std::string, GameFunction, bool>> hooks;
    // {mod function, game function, flags}.
    std::vector<std::tuple<std::string, GameFunction, uint32_t>> replacements;
};

struct MipsModBuild {
    std::string symbols; // "mod_syms.bin"
    std::string binary;  // "mod_binary.bin"
    std::map<std::string, SymbolInfo> elf_symbols; // link addresses of the mod's own symbols
    uint32_t data_link_address = 0;                // where the ".data" section was linked
    std::string failure;
};

// Code at 0x80400000, then its data (read-only, data and bss) in a second section.
MipsModBuild build_mips_mod(const MipsModSpec& spec);

// A game of one code section linked at `vram`: its code bytes and its functions.
struct MipsGameBuild {
    std::vector<uint8_t> code;
    std::map<std::string, SymbolInfo> functions;
    std::string failure;
};
MipsGameBuild build_mips_game(const std::string& c_source, uint32_t vram);

} // namespace morvex::test
