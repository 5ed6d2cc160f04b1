#pragma once
// RDRAM access at 32-bit N64 addresses for the runtime's own use, on top of the
// translated-code memory mapping (which wants the address sign-extended).

#include <cstdint>
#include <cstring>

#include "morvex/memory.h"

namespace tessavarine {

inline uint64_t extend_address(uint32_t address) { return morvex::sign_extend_32(address); }

inline uint8_t* guest_pointer(uint8_t* rdram, uint32_t address) {
    return morvex::host_address(rdram, extend_address(address));
}

inline uint32_t read_word(uint8_t* rdram, uint32_t address) { return morvex::load_u32(rdram, extend_address(address)); }

inline void write_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    morvex::store_u32(rdram, extend_address(address), value);
}

inline int32_t read_signed_word(uint8_t* rdram, uint32_t address) {
    return static_cast<int32_t>(read_word(rdram, address));
}

inline uint16_t read_half(uint8_t* rdram, uint32_t address) { return morvex::load_u16(rdram, extend_address(address)); }

inline void write_half(uint8_t* rdram, uint32_t address, uint16_t value) {
    morvex::store_u16(rdram, extend_address(address), value);
}

// A host-native 64-bit value stored over two RDRAM words (runtime-private
// fields: the word at the address holds the low half).
inline void write_native_u64(uint8_t* rdram, uint32_t address, uint64_t value) {
    std::memcpy(guest_pointer(rdram, address), &value, sizeof(value));
}

} // namespace tessavarine
