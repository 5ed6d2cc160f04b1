#pragma once
// Guest memory as the runtime reaches it: the shared accessors by 32-bit N64
// address, and the runtime's own host-native 64-bit fields.

#include <cstdint>
#include <cstring>

#include "morvex_abi/guest_memory.h"

namespace tessavarine {

using namespace morvex::guest;

// A host-native 64-bit value stored over two RDRAM words (runtime-private
// fields: the word at the address holds the low half).
inline void write_native_u64(uint8_t* rdram, uint32_t address, uint64_t value) {
    std::memcpy(guest_pointer(rdram, address), &value, sizeof(value));
}

} // namespace tessavarine
