#pragma once
// Running a non-graphics RSP task on the host: the task and its microcode data
// are loaded into the emulated DMEM and the microcode's translated host
// function, which the shell names per task, is called.

#include <cstdint>

#include "morvex_abi/rsp_memory.h"
#include "morvex_abi/ultra.h"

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
