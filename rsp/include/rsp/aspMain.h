#pragma once
// The game's RSP audio microcode as one host function, and the audio command
// list it executes. The runtime copies the task record to DMEM 0xFC0 and the
// microcode data to DMEM 0x000-0xF7F, then calls aspMain on its SP Task Thread.

#include <cstdint>

#include "morvex_abi/audio_command.h"
#include "morvex_abi/rsp_memory.h"

// How a microcode call ended.
enum audio_exit_reason : uint32_t {
    AUDIO_EXIT_FINISHED = 1,       // the command list ran to its end
    AUDIO_EXIT_UNHANDLED_JUMP = 3, // a jump target no handler answers to
};

// Runs the audio task whose record and data sit in `dmem`. `rdram` is the base
// of the emulated RDRAM (physical byte P at rdram + (P ^ 3)); the microcode
// address is not needed by a translated microcode.
uint32_t aspMain(uint8_t* rdram, uint32_t ucode_address);
