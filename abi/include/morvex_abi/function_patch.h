#pragma once
// Translated game functions that mods may replace or hook. The mod loader sends
// every caller of such a function elsewhere by writing a 16-byte absolute jump
// over the function's entry (x86-64: jmp [rip + 0] followed by the 8-byte
// target). That is only sound when
//   - the entry holds 16 bytes that belong to the function alone: the compiler
//     opens the function with a pad of 16 one-byte nops, so no function is
//     shorter than the jump and no code is lost under it;
//   - every caller goes through the entry: the function is never inlined,
//     cloned for constant arguments or folded with an identical one (noipa);
//   - the jump does not straddle a cache line needlessly (aligned to 16).
// The loader writes a jump only over an entry that still holds the pad, so a
// function built without this attribute is refused rather than overwritten.

#include <array>
#include <cstddef>
#include <cstdint>

#define MORVEX_PATCHABLE __attribute__((noipa, aligned(16), patchable_function_entry(16, 0)))

namespace morvex {

inline constexpr size_t function_patch_size = 16;

// What the compiler places at the entry of a MORVEX_PATCHABLE function.
inline constexpr std::array<uint8_t, function_patch_size> function_patch_pad = {
    0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0x90,
};

} // namespace morvex
