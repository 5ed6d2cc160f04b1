#pragma once
// Faults that translated code (the game's or a mod's) cannot recover from. Each
// prints one line on standard output and ends the process with status 1 from
// the thread that met it (morvex::stop_with_line).

#include <cstdint>

extern "C" {
// A MIPS BREAK instruction at N64 address `vram`.
[[noreturn]] void do_break(uint32_t vram);
// A jump-table index past the table of `function` (its own name), at the jump's
// N64 address `vram`, for the table at `jtbl`.
[[noreturn]] void switch_error(const char* function, uint32_t vram, uint32_t jtbl);
}
