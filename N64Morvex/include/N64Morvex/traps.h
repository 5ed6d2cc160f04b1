#pragma once
// Where translated code of either back end stops the program because it
// cannot go on: the live generator's code calls these itself, and the mod
// loader hands them to native libraries printed by the C back end. Each
// prints one line on standard output and ends the process with status 1.

#include <cstdint>

namespace N64Morvex {

// Control left `function` past its end for `vram`, where no function starts:
// "Ran off the end of %s at original vram 0x%08X\n".
[[noreturn]] void ran_off_end(const char* function, uint32_t vram);

// Called on entering every translated function: translated calls nest on the
// host stack of the thread that runs them, and a chain of calls without end
// (recursion, or functions that run on into each other in printed C) stops
// here with "Calls nested too deep for the host stack on entering %s\n",
// leaving the host code that translated code calls room to run, instead of
// overflowing the stack. Returns at once while the thread's stack has room.
void check_host_stack(const char* function);

// The calling thread's instance of the lowest stack address at which
// check_host_stack lets a function start, which generated code compares with
// its stack pointer on entry and calls check_host_stack only when below. It
// lies in the program's static thread-local storage, so generated code finds
// every thread's own at the same offset; until a thread's first check it
// holds the highest address, so that first check measures the stack.
const uintptr_t* host_stack_limit_cell();

} // namespace N64Morvex
