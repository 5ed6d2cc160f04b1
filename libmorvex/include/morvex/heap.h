#pragma once
// The heap for mods and the host APIs that serve them: blocks inside RDRAM that
// MIPS code can address, from after the loaded mods to the end of the usable
// 512 MiB. Used only on game threads (one runs at a time), so it takes no lock.

#include <cstddef>
#include <cstdint>

#include "morvex_abi/context.h"

namespace morvex {

// Sets the heap up at N64 address `start` (rounded up to 16) and prints
// "Initializing morvex heap at offset 0x%08X with size 0x%08X". A start that
// leaves no room for the heap's record inside the usable RDRAM is refused
// (false, one line printed) and every later allocation fails.
bool init_heap(uint8_t* rdram, uint32_t start);
// A block inside RDRAM, or null when none fits (sizes above 4 GiB never do).
void* alloc(uint8_t* rdram, size_t size);
// Null is ignored.
void free(uint8_t* rdram, void* block);
// Registers "morvex_alloc" and "morvex_free" for mod code.
void register_heap_exports();

} // namespace morvex

extern "C" {
// a0 = size → v0 = the block's N64 address (sign-extended), 0 when none fits.
void morvex_alloc(uint8_t* rdram, morvex_context* ctx);
// a0 = a block's N64 address; 0, and addresses outside the heap, are ignored.
void morvex_free(uint8_t* rdram, morvex_context* ctx);
}
