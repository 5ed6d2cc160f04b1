#pragma once
// Sending every caller of a compiled game function elsewhere: the 16 bytes at
// its entry become an absolute jump (x86-64 "jmp [rip + 0]", FF 25 00 00 00 00,
// then the 8-byte target, then two int3), and go back to what they were when
// the jump is undone. The function must have been built MORVEX_PATCHABLE: only
// an entry that holds that pad is overwritten.
//
// Runs on the thread that loads mods, before game threads run translated
// code; other threads may be running other code on the same pages, which stay
// executable throughout.

#include <array>
#include <cstdint>

#include "morvex_abi/context.h"
#include "morvex_abi/function_patch.h"

namespace morvex::mods {

// The entry still holds the patchable pad.
bool is_patchable(const morvex_func_t* function);
// Copies the 16 bytes at the entry.
std::array<uint8_t, function_patch_size> read_entry(const morvex_func_t* function);
// Writes the jump to `target` over the entry; false (nothing written) when the
// entry is not patchable or its pages cannot be made writable.
bool patch_func(morvex_func_t* function, morvex_func_t* target);
// Writes saved bytes back over the entry; false when its pages cannot be made writable.
bool unpatch_func(morvex_func_t* function, const std::array<uint8_t, function_patch_size>& original);

// The jump's bytes, as written.
std::array<uint8_t, function_patch_size> jump_bytes(const void* target);

} // namespace morvex::mods
