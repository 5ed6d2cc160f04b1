#pragma once
// RDRAM as translated game code sees it. Game code keeps N64 addresses in u32
// values; these helpers sign-extend them the way the register record does and
// then follow the memory's byte order: a word at A, a halfword at A ^ 2, a byte
// at A ^ 3, and 64-bit values (integers and doubles) as two words with the more
// significant one at the lower address. Every access goes through memcpy of the
// element, so no host structure is ever laid over guest memory and host string
// or block routines never see guest bytes in the wrong order.

#include <bit>
#include <cstdint>
#include <span>
#include <type_traits>

#include "morvex/memory.h"

namespace quellmar {

inline uint8_t* guest_pointer(uint8_t* rdram, uint32_t address) {
    return morvex::host_address(rdram, morvex::sign_extend_32(address));
}

inline uint32_t read_u32(uint8_t* rdram, uint32_t address) {
    return morvex::load_u32(rdram, morvex::sign_extend_32(address));
}
inline int32_t read_s32(uint8_t* rdram, uint32_t address) { return static_cast<int32_t>(read_u32(rdram, address)); }
inline uint16_t read_u16(uint8_t* rdram, uint32_t address) {
    return morvex::load_u16(rdram, morvex::sign_extend_32(address));
}
inline int16_t read_s16(uint8_t* rdram, uint32_t address) { return static_cast<int16_t>(read_u16(rdram, address)); }
inline uint8_t read_u8(uint8_t* rdram, uint32_t address) {
    return morvex::load_u8(rdram, morvex::sign_extend_32(address));
}
inline int8_t read_s8(uint8_t* rdram, uint32_t address) { return static_cast<int8_t>(read_u8(rdram, address)); }
inline float read_f32(uint8_t* rdram, uint32_t address) { return std::bit_cast<float>(read_u32(rdram, address)); }
inline uint64_t read_u64(uint8_t* rdram, uint32_t address) {
    return (static_cast<uint64_t>(read_u32(rdram, address)) << 32) | read_u32(rdram, address + 4);
}
inline int64_t read_s64(uint8_t* rdram, uint32_t address) { return static_cast<int64_t>(read_u64(rdram, address)); }
inline double read_f64(uint8_t* rdram, uint32_t address) { return std::bit_cast<double>(read_u64(rdram, address)); }

inline void write_u32(uint8_t* rdram, uint32_t address, uint32_t value) {
    morvex::store_u32(rdram, morvex::sign_extend_32(address), value);
}
inline void write_s32(uint8_t* rdram, uint32_t address, int32_t value) {
    write_u32(rdram, address, static_cast<uint32_t>(value));
}
inline void write_u16(uint8_t* rdram, uint32_t address, uint16_t value) {
    morvex::store_u16(rdram, morvex::sign_extend_32(address), value);
}
inline void write_s16(uint8_t* rdram, uint32_t address, int16_t value) {
    write_u16(rdram, address, static_cast<uint16_t>(value));
}
inline void write_u8(uint8_t* rdram, uint32_t address, uint8_t value) {
    morvex::store_u8(rdram, morvex::sign_extend_32(address), value);
}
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

// The same accesses chosen by the element type, for the typed addresses below.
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

// Typed N64 addresses of globals, as the generated memory_map.h headers name them.
template <typename T>
struct Global {
    uint32_t address;
};

template <typename T, uint32_t Count>
struct GlobalArray {
    uint32_t address;
    static constexpr uint32_t count = Count;
    constexpr Global<T> operator[](uint32_t index) const {
        return {address + index * static_cast<uint32_t>(sizeof(T))};
    }
};

// An area of the game's memory whose layout is not described element by element.
template <uint32_t Size>
struct Area {
    uint32_t address;
    static constexpr uint32_t size = Size;
};

template <typename T>
T read(uint8_t* rdram, Global<T> global) {
    return read<T>(rdram, global.address);
}
template <typename T>
void write(uint8_t* rdram, Global<T> global, std::type_identity_t<T> value) {
    write<T>(rdram, global.address, value);
}

// Field offsets inside a record that lives at a run-time address.
template <typename T>
struct Field {
    uint32_t offset;
};

template <typename T, uint32_t Count>
struct FieldArray {
    uint32_t offset;
    static constexpr uint32_t count = Count;
    constexpr Field<T> operator[](uint32_t index) const { return {offset + index * static_cast<uint32_t>(sizeof(T))}; }
};

template <uint32_t Size>
struct FieldArea {
    uint32_t offset;
    static constexpr uint32_t size = Size;
};

template <typename T>
T read(uint8_t* rdram, uint32_t record, Field<T> field) {
    return read<T>(rdram, record + field.offset);
}
template <typename T>
void write(uint8_t* rdram, uint32_t record, Field<T> field, std::type_identity_t<T> value) {
    write<T>(rdram, record + field.offset, value);
}

} // namespace quellmar
