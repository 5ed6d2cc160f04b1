/*
 * Reports an unwritten game function's N64 address on standard error, then ends the process.
 */
#include "game_common/trap.h"

#include <cstdio>
#include <cstdlib>

#include "morvex_abi/stop.h"

namespace quellmar {

void unwritten_function(uint32_t vram) {
    morvex::stop_with_line(stderr, EXIT_FAILURE, "Failed to find function at 0x%08X\n", vram);
}

} // namespace quellmar
