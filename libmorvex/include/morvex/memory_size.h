#pragma once
// osGetMemSize: the game is told it has 8 MiB of RDRAM, whatever the runtime
// reserved.

#include <cstdint>

#include "morvex_abi/context.h"

namespace morvex {
inline constexpr uint32_t game_memory_size = 0x800000u;
}

extern "C" void osGetMemSize_morvex(uint8_t* rdram, morvex_context* ctx);
