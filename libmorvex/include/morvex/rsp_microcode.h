#pragma once
// Running a non-graphics RSP task on the host: the task and its microcode data
// are loaded into the emulated DMEM and the microcode's translated host
// function, which the shell names per task, is called.

#include <cstdint>

#include "tessavarine/ultra_types.h"

// The RSP's 4 KiB data memory, words in host order like RDRAM (DMEM byte A at
// index A ^ 3). Used only by the SP Task Thread, one task at a time.
extern uint8_t dmem[0x1000];
// The lookup tables the vector unit reads from ROM on the console; filled once
// on the Gfx Thread before any task runs.
extern uint16_t rspReciprocals[512];
extern uint16_t rspInverseSquareRoots[512];

namespace morvex::rsp {

// A translated microcode: (rdram, the task's ucode N64 address) -> exit
// reason, 1 when the task completed.
using microcode_t = uint32_t(uint8_t* rdram, uint32_t ucode_address);

struct callbacks_t {
    using get_rsp_microcode_t = microcode_t*(const OSTask* task);
    get_rsp_microcode_t* get_rsp_microcode = nullptr; // null result: no microcode for this task
};

void set_callbacks(const callbacks_t& callbacks);
// Fills both lookup tables.
void constants_init();
// Loads the task and runs its microcode; true when it exited with reason 1.
bool run_task(uint8_t* rdram, const OSTask* task);

} // namespace morvex::rsp
