#pragma once
// Reserving the emulated main memory (its shape is in morvex_abi/rdram.h).

#include <cstdint>

#include "morvex_abi/rdram.h"

namespace morvex {

// Reserves the address space and commits the usable part. Returns null when
// either step fails (nothing stays mapped then).
uint8_t* reserve_rdram();
// Releases a reservation made by reserve_rdram; false when the system refused.
bool release_rdram(uint8_t* rdram);

} // namespace morvex
