// The save buffer and the save type that decides its size.

#include <cstdio>
#include <cstring>

#include "morvex_abi/guest_memory.h"
#include "save_state.h"

namespace morvex {

namespace {

// Set at game start on the Game Start Thread, read by game threads afterwards.
std::atomic<SaveType> save_type{SaveType::None};

// Checking offset > size first keeps size - offset from wrapping, and comparing count with the
// space left avoids computing offset + count, which could overflow. For example, with size 512,
// offset 500 and count 20, 20 > 12, so the access is refused. With offset equal to size and count
// 0, the access passes.
bool in_buffer(uint32_t offset, uint32_t count, size_t size) {
    if (offset > size || count > size - offset) {
        std::fprintf(stderr, "[WARN] Save memory access out of range: offset 0x%X, length 0x%X, save size 0x%zX\n",
                     offset, count, size);
        return false;
    }
    return true;
}

// The signed guest address is reinterpreted as unsigned before adding i. Addresses such as
// 0x80000000, which are negative as int32_t, therefore keep their bit pattern, and the sum wraps
// modulo 2^32.
uint32_t guest_byte(int32_t ram, uint32_t i) { return static_cast<uint32_t>(ram) + i; }

} // namespace

// Function-local static: it is built on the first call, and C++ makes that first construction
// thread-safe.
SaveState& save_state() {
    static SaveState state;
    return state;
}

// The release store pairs with the acquire load in get_save_type, so a thread that sees the new
// type also sees what was written before it was set.
void set_save_type(SaveType type) { save_type.store(type, std::memory_order_release); }

SaveType get_save_type() { return save_type.load(std::memory_order_acquire); }

bool eeprom_allowed() {
    SaveType type = get_save_type();
    return type == SaveType::Eep4k || type == SaveType::Eep16k || type == SaveType::AllowAll;
}

bool sram_allowed() {
    SaveType type = get_save_type();
    return type == SaveType::Sram || type == SaveType::AllowAll;
}

bool flashram_allowed() {
    SaveType type = get_save_type();
    return type == SaveType::Flashram || type == SaveType::AllowAll;
}

// Sizes are in bytes. None and any unlisted type give 0, and an empty buffer lets in_buffer accept
// only zero-length accesses at offset 0.
uint32_t get_save_size(SaveType type) {
    switch (type) {
    case SaveType::Eep4k: return 512;
    case SaveType::Eep16k: return 2048;
    case SaveType::Sram: return 32768;
    case SaveType::Flashram: return 131072;
    case SaveType::AllowAll: return 131072;
    default: return 0;
    }
}

bool save_write(uint8_t* rdram, int32_t ram, uint32_t offset, uint32_t count) {
    SaveState& state = save_state();
    {
        std::lock_guard lock(state.buffer_mutex);
        if (!in_buffer(offset, count, state.buffer.size())) {
            return false;
        }
        // Copied one guest byte at a time through read_u8, so each byte's address is resolved
        // separately.
        for (uint32_t i = 0; i < count; i++) {
            state.buffer[offset + i] = read_u8(rdram, guest_byte(ram, i));
        }
    }
    // Signalled after the lock is released, once per call whatever count is, so the woken saving
    // thread can take buffer_mutex at once.
    state.write_signal.signal();
    return true;
}

bool save_write_ptr(const void* src, uint32_t offset, uint32_t count) {
    SaveState& state = save_state();
    {
        std::lock_guard lock(state.buffer_mutex);
        if (!in_buffer(offset, count, state.buffer.size())) {
            return false;
        }
        std::memcpy(state.buffer.data() + offset, src, count);
    }
    state.write_signal.signal();
    return true;
}

// No signal here: reading leaves the buffer unchanged, so there is nothing for the file.
bool save_read(uint8_t* rdram, int32_t ram, uint32_t offset, uint32_t count) {
    SaveState& state = save_state();
    std::lock_guard lock(state.buffer_mutex);
    if (!in_buffer(offset, count, state.buffer.size())) {
        return false;
    }
    for (uint32_t i = 0; i < count; i++) {
        write_u8(rdram, guest_byte(ram, i), state.buffer[offset + i]);
    }
    return true;
}

bool save_clear(uint32_t offset, uint32_t count, uint8_t value) {
    SaveState& state = save_state();
    {
        std::lock_guard lock(state.buffer_mutex);
        if (!in_buffer(offset, count, state.buffer.size())) {
            return false;
        }
        // Fills the range with one byte value, for example when a region is erased.
        std::memset(state.buffer.data() + offset, value, count);
    }
    state.write_signal.signal();
    return true;
}

} // namespace morvex
