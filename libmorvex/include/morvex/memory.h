#pragma once
// How translated code reaches RDRAM. Registers hold N64 addresses sign-extended
// from 32 bits, so KSEG0 address 0x80xxxxxx arrives as 0xFFFFFFFF80xxxxxx; the
// host address is rdram + (address - 0xFFFFFFFF80000000) in 64-bit wrap-around
// arithmetic, which keeps every sign-extended 32-bit address inside the 4 GiB
// reservation. Memory holds big-endian words as host words: a word is read at its
// address, a halfword at address ^ 2, a byte at address ^ 3, and a doubleword is
// two words with the more significant one first.

#include <cstdint>
#include <cstring>

namespace morvex {

inline constexpr uint64_t guest_address_bias = 0xFFFFFFFF80000000ull;

inline uint8_t* host_address(uint8_t* rdram, uint64_t address) { return rdram + (address - guest_address_bias); }

inline uint32_t load_u32(uint8_t* rdram, uint64_t address) {
    uint32_t value;
    std::memcpy(&value, host_address(rdram, address), sizeof(value));
    return value;
}

inline uint16_t load_u16(uint8_t* rdram, uint64_t address) {
    uint16_t value;
    std::memcpy(&value, host_address(rdram, address ^ 2), sizeof(value));
    return value;
}

inline uint8_t load_u8(uint8_t* rdram, uint64_t address) { return *host_address(rdram, address ^ 3); }

inline uint64_t load_u64(uint8_t* rdram, uint64_t address) {
    return (static_cast<uint64_t>(load_u32(rdram, address)) << 32) | load_u32(rdram, address + 4);
}

inline void store_u32(uint8_t* rdram, uint64_t address, uint32_t value) {
    std::memcpy(host_address(rdram, address), &value, sizeof(value));
}

inline void store_u16(uint8_t* rdram, uint64_t address, uint16_t value) {
    std::memcpy(host_address(rdram, address ^ 2), &value, sizeof(value));
}

inline void store_u8(uint8_t* rdram, uint64_t address, uint8_t value) { *host_address(rdram, address ^ 3) = value; }

inline void store_u64(uint8_t* rdram, uint64_t address, uint64_t value) {
    store_u32(rdram, address, static_cast<uint32_t>(value >> 32));
    store_u32(rdram, address + 4, static_cast<uint32_t>(value));
}

// A 32-bit result as the register record keeps it.
constexpr uint64_t sign_extend_32(uint32_t value) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

} // namespace morvex

// Unaligned accesses with the MIPS semantics of LWL, LWR, SWL, SWR, LDL, LDR, SDL
// and SDR on top of the byte mapping. `address` is the effective address (base
// register plus offset); loads take the target register's old value and return
// its new one (32-bit loads sign-extend their result).
extern "C" {
uint64_t do_lwl(uint8_t* rdram, uint64_t initial_value, uint64_t address);
uint64_t do_lwr(uint8_t* rdram, uint64_t initial_value, uint64_t address);
void do_swl(uint8_t* rdram, uint64_t value, uint64_t address);
void do_swr(uint8_t* rdram, uint64_t value, uint64_t address);
uint64_t do_ldl(uint8_t* rdram, uint64_t initial_value, uint64_t address);
uint64_t do_ldr(uint8_t* rdram, uint64_t initial_value, uint64_t address);
void do_sdl(uint8_t* rdram, uint64_t value, uint64_t address);
void do_sdr(uint8_t* rdram, uint64_t value, uint64_t address);
}
