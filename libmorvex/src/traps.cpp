#include "morvex/traps.h"

#include <cstdio>
#include <cstdlib>

extern "C" {

void do_break(uint32_t vram) {
    std::printf("Encountered break at original vram 0x%08X\n", vram);
    std::exit(EXIT_FAILURE);
}

void switch_error(const char* function, uint32_t vram, uint32_t jtbl) {
    std::printf("Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n", function, vram, jtbl);
    std::exit(EXIT_FAILURE);
}

} // extern "C"
