#pragma once
// RDRAM as translated game code sees it: the shared accessors by 32-bit N64
// address (see morvex_abi/guest_memory.h), and the typed addresses of the
// game's globals and record fields that the generated memory_map.h headers
// name.

#include <cstdint>

#include "morvex_abi/guest_memory.h"

namespace quellmar {

using namespace morvex::guest;
// Declared here too, so the typed overloads below add to them instead of
// hiding them.
using morvex::read;
using morvex::write;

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

// Sets or clears `bits` in a flag word of a record.
inline void set_bits(uint8_t* rdram, uint32_t record, Field<uint32_t> field, uint32_t bits) {
    write(rdram, record, field, read(rdram, record, field) | bits);
}
inline void clear_bits(uint8_t* rdram, uint32_t record, Field<uint32_t> field, uint32_t bits) {
    write(rdram, record, field, read(rdram, record, field) & ~bits);
}
// The same for a global flag word.
template <typename T>
void set_bits(uint8_t* rdram, Global<T> global, std::type_identity_t<T> bits) {
    write(rdram, global, static_cast<T>(read(rdram, global) | bits));
}
template <typename T>
void clear_bits(uint8_t* rdram, Global<T> global, std::type_identity_t<T> bits) {
    write(rdram, global, static_cast<T>(read(rdram, global) & ~bits));
}

} // namespace quellmar
