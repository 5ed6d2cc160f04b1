#pragma once
// The stand-in for a game function that is listed in the function table but not
// written yet, and the game compiler's guard on integer division. Reaching
// either ends the process.

#include <cstdint>

#include "morvex/traps.h"

namespace quellmar {

// Prints "Failed to find function at 0x%08X" on standard error and exits with
// status 1.
[[noreturn]] void unwritten_function(uint32_t vram);

// The game's compiler follows every DIV and DIVU with a BREAK 7 taken when the
// divisor is zero; `vram` is the N64 address of the function dividing.
inline void trap_on_zero_divisor(uint32_t divisor, uint32_t vram) {
    if (divisor == 0) {
        do_break(vram);
    }
}

} // namespace quellmar
