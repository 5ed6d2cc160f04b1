#pragma once
// RDRAM reached by 32-bit N64 addresses, the one way host code (runtime, game
// code, microcode helpers) reads and writes guest memory. An address is
// sign-extended the way the register record holds it and mapped into the
// reservation; memory holds big-endian words as host words, so a word is read
// at its address, a halfword at address ^ 2, a byte at address ^ 3, and 64-bit
// values (integers and doubles) are two words with the more significant one at
// the lower address. Every access copies the element with memcpy, so no host
// structure is ever laid over guest memory and host string or block routines
// never see guest bytes in the wrong order.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "morvex_abi/context.h"
#include "morvex_abi/rdram.h"

namespace morvex {
// Its own namespace, so code of other namespaces can take in the accessors and
// nothing else.
inline namespace guest {

inline uint8_t* guest_pointer(uint8_t* rdram, uint32_t address) {
    return rdram + (sign_extend_32(address) - guest_address_bias);
}

inline uint32_t read_u32(uint8_t* rdram, uint32_t address) {
    uint32_t value;
    std::memcpy(&value, guest_pointer(rdram, address), sizeof(value));
    return value;
}
inline int32_t read_s32(uint8_t* rdram, uint32_t address) { return static_cast<int32_t>(read_u32(rdram, address)); }
inline uint16_t read_u16(uint8_t* rdram, uint32_t address) {
    uint16_t value;
    std::memcpy(&value, guest_pointer(rdram, address ^ 2), sizeof(value));
    return value;
}
inline int16_t read_s16(uint8_t* rdram, uint32_t address) { return static_cast<int16_t>(read_u16(rdram, address)); }
inline uint8_t read_u8(uint8_t* rdram, uint32_t address) { return *guest_pointer(rdram, address ^ 3); }
inline int8_t read_s8(uint8_t* rdram, uint32_t address) { return static_cast<int8_t>(read_u8(rdram, address)); }
inline float read_f32(uint8_t* rdram, uint32_t address) { return std::bit_cast<float>(read_u32(rdram, address)); }
inline uint64_t read_u64(uint8_t* rdram, uint32_t address) {
    return (static_cast<uint64_t>(read_u32(rdram, address)) << 32) | read_u32(rdram, address + 4);
}
inline int64_t read_s64(uint8_t* rdram, uint32_t address) { return static_cast<int64_t>(read_u64(rdram, address)); }
inline double read_f64(uint8_t* rdram, uint32_t address) { return std::bit_cast<double>(read_u64(rdram, address)); }

inline void write_u32(uint8_t* rdram, uint32_t address, uint32_t value) {
    std::memcpy(guest_pointer(rdram, address), &value, sizeof(value));
}
inline void write_s32(uint8_t* rdram, uint32_t address, int32_t value) {
    write_u32(rdram, address, static_cast<uint32_t>(value));
}
inline void write_u16(uint8_t* rdram, uint32_t address, uint16_t value) {
    std::memcpy(guest_pointer(rdram, address ^ 2), &value, sizeof(value));
}
inline void write_s16(uint8_t* rdram, uint32_t address, int16_t value) {
    write_u16(rdram, address, static_cast<uint16_t>(value));
}
inline void write_u8(uint8_t* rdram, uint32_t address, uint8_t value) { *guest_pointer(rdram, address ^ 3) = value; }
inline void write_s8(uint8_t* rdram, uint32_t address, int8_t value) {
    write_u8(rdram, address, static_cast<uint8_t>(value));
}
inline void write_f32(uint8_t* rdram, uint32_t address, float value) {
    write_u32(rdram, address, std::bit_cast<uint32_t>(value));
}
inline void write_u64(uint8_t* rdram, uint32_t address, uint64_t value) {
    write_u32(rdram, address, static_cast<uint32_t>(value >> 32));
    write_u32(rdram, address + 4, static_cast<uint32_t>(value));
}
inline void write_s64(uint8_t* rdram, uint32_t address, int64_t value) {
    write_u64(rdram, address, static_cast<uint64_t>(value));
}
inline void write_f64(uint8_t* rdram, uint32_t address, double value) {
    write_u64(rdram, address, std::bit_cast<uint64_t>(value));
}

// The same accesses chosen by the element type.
template <typename T>
T read(uint8_t* rdram, uint32_t address) {
    if constexpr (std::is_same_v<T, uint8_t>)
        return read_u8(rdram, address);
    else if constexpr (std::is_same_v<T, int8_t>)
        return read_s8(rdram, address);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return read_u16(rdram, address);
    else if constexpr (std::is_same_v<T, int16_t>)
        return read_s16(rdram, address);
    else if constexpr (std::is_same_v<T, uint32_t>)
        return read_u32(rdram, address);
    else if constexpr (std::is_same_v<T, int32_t>)
        return read_s32(rdram, address);
    else if constexpr (std::is_same_v<T, float>)
        return read_f32(rdram, address);
    else if constexpr (std::is_same_v<T, uint64_t>)
        return read_u64(rdram, address);
    else if constexpr (std::is_same_v<T, int64_t>)
        return read_s64(rdram, address);
    else {
        static_assert(std::is_same_v<T, double>, "no guest access for this type");
        return read_f64(rdram, address);
    }
}

template <typename T>
void write(uint8_t* rdram, uint32_t address, std::type_identity_t<T> value) {
    if constexpr (std::is_same_v<T, uint8_t>)
        write_u8(rdram, address, value);
    else if constexpr (std::is_same_v<T, int8_t>)
        write_s8(rdram, address, value);
    else if constexpr (std::is_same_v<T, uint16_t>)
        write_u16(rdram, address, value);
    else if constexpr (std::is_same_v<T, int16_t>)
        write_s16(rdram, address, value);
    else if constexpr (std::is_same_v<T, uint32_t>)
        write_u32(rdram, address, value);
    else if constexpr (std::is_same_v<T, int32_t>)
        write_s32(rdram, address, value);
    else if constexpr (std::is_same_v<T, float>)
        write_f32(rdram, address, value);
    else if constexpr (std::is_same_v<T, uint64_t>)
        write_u64(rdram, address, value);
    else if constexpr (std::is_same_v<T, int64_t>)
        write_s64(rdram, address, value);
    else {
        static_assert(std::is_same_v<T, double>, "no guest access for this type");
        write_f64(rdram, address, value);
    }
}

// Guest bytes in N64 order: byte i of the span is the byte at address + i.
inline void write_bytes(uint8_t* rdram, uint32_t address, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); i++) {
        write_u8(rdram, address + static_cast<uint32_t>(i), bytes[i]);
    }
}
inline void read_bytes(uint8_t* rdram, uint32_t address, std::span<uint8_t> out) {
    for (size_t i = 0; i < out.size(); i++) {
        out[i] = read_u8(rdram, address + static_cast<uint32_t>(i));
    }
}

} // namespace guest
} // namespace morvex
