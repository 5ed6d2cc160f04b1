#pragma once
// RDRAM as the display-list adapters see it: by offset from RDRAM's start (the
// RSP's physical addresses), with the guest accessors' word order, and a
// writer that appends display-list commands to a fixed area, never past its
// last slot.

#include <cstdint>

#include "morvex_abi/guest_memory.h"

namespace quellmar::rdram_commands {

// What a 24-bit RSP address can reach; every offset the adapters read or write
// lies below this plus the size of one record, well inside committed RDRAM.
inline constexpr uint32_t rsp_address_space = 0x1000000;

inline uint32_t kseg0(uint32_t offset) { return 0x80000000u | offset; }

inline uint32_t word(uint8_t* rdram, uint32_t offset) { return morvex::read_u32(rdram, kseg0(offset)); }
inline void set_word(uint8_t* rdram, uint32_t offset, uint32_t value) {
    morvex::write_u32(rdram, kseg0(offset), value);
}
inline uint8_t byte(uint8_t* rdram, uint32_t offset) { return morvex::read_u8(rdram, kseg0(offset)); }
inline int16_t half(uint8_t* rdram, uint32_t offset) { return morvex::read_s16(rdram, kseg0(offset)); }

// Appends two-word commands from `start`; a command goes in only while the
// position is at most `last`. A command that finds no room is dropped and
// raises the overflow flag, which stays raised.
class CommandWriter {
public:
    CommandWriter(uint8_t* rdram, uint32_t start, uint32_t last) : rdram(rdram), position_(start), last(last) {}

    bool emit(uint32_t w0, uint32_t w1) {
        if (position_ > last) {
            overflow_ = true;
            return false;
        }
        set_word(rdram, position_, w0);
        set_word(rdram, position_ + 4, w1);
        position_ += 8;
        return true;
    }
    // Writes at the position whatever the limit: for an end command whose slot
    // is kept free behind the limit.
    void emit_unchecked(uint32_t w0, uint32_t w1) {
        set_word(rdram, position_, w0);
        set_word(rdram, position_ + 4, w1);
    }
    uint32_t position() const { return position_; }
    bool overflow() const { return overflow_; }
    void set_overflow() { overflow_ = true; }

private:
    uint8_t* rdram;
    uint32_t position_;
    uint32_t last;
    bool overflow_ = false;
};

} // namespace quellmar::rdram_commands
