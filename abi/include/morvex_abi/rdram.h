#pragma once
// The emulated main memory's shape: a 4 GiB reservation with no access rights
// whose first 512 MiB are readable and writable. N64 address A lives at
// rdram + (A - 0x80000000) for the sign-extended A, so every sign-extended
// 32-bit address stays inside the reservation.

#include <cstdint>

namespace morvex {

inline constexpr uint64_t rdram_reservation_size = 0x100000000ull;
inline constexpr uint64_t rdram_committed_size = 0x20000000ull;
inline constexpr uint32_t rdram_kseg0_base = 0x80000000u;
// KSEG0's base as the register record holds it (sign-extended): subtracted from
// a sign-extended address in 64-bit wrap-around arithmetic, it gives the offset
// from rdram.
inline constexpr uint64_t guest_address_bias = 0xFFFFFFFF80000000ull;

// Whether the `size` bytes from a 32-bit guest address lie in committed RDRAM,
// where host code may read and write them.
constexpr bool guest_range_committed(uint32_t address, uint64_t size) {
    const uint64_t offset = (static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(address)))) -
                            guest_address_bias;
    return offset < rdram_committed_size && size <= rdram_committed_size - offset;
}

} // namespace morvex
