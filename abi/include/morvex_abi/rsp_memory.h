#pragma once
// The RSP memory that the runtime's task code and a translated microcode share.
// Defined here, once for the whole program, so the microcode needs nothing of
// the runtime to reach it.

#include <cstdint>

// The RSP's 4 KiB data memory, words in host order like RDRAM (DMEM byte A at
// index A ^ 3). The runtime loads each task into it; only the SP Task Thread
// touches it, one task at a time.
inline uint8_t dmem[0x1000];
// The lookup tables the vector unit reads from ROM on the console; the runtime
// fills them once on the Gfx Thread before any task runs.
inline uint16_t rspReciprocals[512];
inline uint16_t rspInverseSquareRoots[512];
