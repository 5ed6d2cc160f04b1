#pragma once
// A small game for the loader: one code section (ROM 0x1000, linked at
// 0x80000400) of three MIPS functions built with the cross compiler, their
// translations registered with the runtime as the game's compiled functions,
// and a cartridge image that holds the MIPS code. game_value and
// game_replaced are built to be patched; game_plain is not.
//
// The runtime's section and function tables are process-wide, so one game is
// registered per test program; every test calls install() again, which makes
// the runtime forget loaded mod functions as a game start does.

#include <cstdint>

#include "mips_test_mod.h"
#include "morvex_abi/context.h"
#include "morvex_abi/function_patch.h"

// The compiled forms: int game_value(int x) { return x * 3 + 1; } and so on.
extern "C" {
MORVEX_PATCHABLE void game_value(uint8_t* rdram, morvex_context* ctx);
MORVEX_PATCHABLE void game_replaced(uint8_t* rdram, morvex_context* ctx);
__attribute__((noipa)) void game_plain(uint8_t* rdram, morvex_context* ctx);
}

namespace morvex::test {

inline constexpr uint32_t game_section_rom = 0x1000;
inline constexpr uint32_t game_section_vram = 0x80000400;

class TestGame {
public:
    // Builds the game once per program.
    static const TestGame& get();

    // Registers the section (first time) and starts the game's code as the
    // runtime's game start does: ROM image, section places, loaded functions.
    void install() const;

    GameFunction function(const char* name) const;
    const std::string& failure() const { return build_.failure; }

private:
    TestGame();
    MipsGameBuild build_;
};

// Calls a translated function with a0 (and a1) set; returns v0 as a 32-bit value.
int32_t call_guest(morvex_func_t* function, uint8_t* rdram, int32_t a0, int32_t a1 = 0);

} // namespace morvex::test
