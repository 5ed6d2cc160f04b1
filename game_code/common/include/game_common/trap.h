#pragma once
// The stand-in for a game function that is listed in the function table but not
// written yet. Reaching it ends the process exactly as a lookup miss does.

#include <cstdint>

namespace quellmar {

// Prints "Failed to find function at 0x%08X" on standard error and exits with
// status 1.
[[noreturn]] void unwritten_function(uint32_t vram);

} // namespace quellmar
