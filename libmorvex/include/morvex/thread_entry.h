#pragma once
// The body of every game thread: runs on the thread's own native thread and is
// that thread's whole life.

#include <cstdint>

extern "C" {
// Starts the translated function at N64 address `entry` with a fresh register
// record: every register 0 except sp (`sp`), a0 (`arg`) and the odd-FPU base.
// The current game's thread-create hook runs first when it has one. Returns when
// the thread's function returns.
void run_thread_function(uint8_t* rdram, uint64_t entry, uint64_t sp, uint64_t arg);
}
