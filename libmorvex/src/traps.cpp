/*
 * Stops the program with a failure status, printing the guest address of a break instruction or of
 * a switch whose index left its jump table.
 */
#include "morvex/traps.h"

#include <cstdio>
#include <cstdlib>

#include "morvex_abi/stop.h"

extern "C" {

void do_break(uint32_t vram) {
    morvex::stop_with_line(stdout, EXIT_FAILURE, "Encountered break at original vram 0x%08X\n", vram);
}

void switch_error(const char* function, uint32_t vram, uint32_t jtbl) {
    morvex::stop_with_line(stdout, EXIT_FAILURE, "Switch-case out of bounds in %s at 0x%08X for jump table at 0x%08X\n",
                           function, vram, jtbl);
}

} // extern "C"
