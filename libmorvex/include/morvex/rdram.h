#pragma once
// The emulated main memory: a 4 GiB reservation with no access rights whose
// first 512 MiB are readable and writable. N64 address A lives at
// rdram + (A - 0x80000000); words are host integers, so a halfword is at A ^ 2
// and a byte at A ^ 3.

#include <cstddef>
#include <cstdint>

namespace morvex {

inline constexpr uint64_t rdram_reservation_size = 0x100000000ull;
inline constexpr uint64_t rdram_committed_size = 0x20000000ull;
inline constexpr uint32_t rdram_kseg0_base = 0x80000000u;

// Reserves the address space and commits the usable part. Returns null when
// either step fails (nothing stays mapped then).
uint8_t* reserve_rdram();
// Releases a reservation made by reserve_rdram; false when the system refused.
bool release_rdram(uint8_t* rdram);

} // namespace morvex
