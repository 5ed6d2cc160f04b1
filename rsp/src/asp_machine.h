#pragma once
// The emulated RSP that one aspMain call runs on: scalar and vector registers,
// the vector unit, DMEM (big-endian addresses over host-order words) and the DMA
// engine to RDRAM. Private to one call; nothing of it outlives the task.

#include <array>
#include <cstdint>
#include <cstring>

#include "rsp/vector.h"

namespace morvex::rsp {

// Scalar registers as the translated microcode assigns them. The fetch loop
// keeps its state in the high registers, the handlers their operands in the
// low ones; a handler entered at one of its continuation points finds there
// whatever the previous command left.
namespace reg {
inline constexpr unsigned jump = 1;        // jump-table entry, sign-extended
inline constexpr unsigned flags = 2;       // w0 bits 23-16
inline constexpr unsigned input = 3;       // DMEM input buffer
inline constexpr unsigned output = 4;      // DMEM output buffer
inline constexpr unsigned count = 5;       // byte count
inline constexpr unsigned state = 6;       // resolved RDRAM address of a state block
inline constexpr unsigned operand = 7;     // w0 bits 15-0 (gain, pitch)
inline constexpr unsigned aux_right = 8;   // envelope mix: dry right buffer
inline constexpr unsigned wet_left = 9;    // envelope mix: wet left buffer
inline constexpr unsigned wet_right = 10;  // envelope mix: wet right buffer
inline constexpr unsigned wet_step = 11;   // envelope mix: 16 with AUX, 0 without
inline constexpr unsigned dma_dmem = 12;   // last DMA: DMEM address
inline constexpr unsigned dma_rdram = 13;  // last DMA: RDRAM address
inline constexpr unsigned dma_length = 14; // last DMA: length - 1
inline constexpr unsigned w0 = 24;
inline constexpr unsigned w1 = 25;
inline constexpr unsigned command = 26;    // RDRAM address of the next unread command
inline constexpr unsigned list_left = 27;  // list bytes not yet taken as commands
inline constexpr unsigned cursor = 28;     // DMEM address of the next command
inline constexpr unsigned chunk_left = 29; // bytes left in the current chunk
inline constexpr unsigned resume = 31;     // continuation after a DMA
} // namespace reg

inline constexpr uint32_t dmem_mask = 0xFFF;
// The DMA engine reaches a 16 MiB window of RDRAM, on 8-byte boundaries.
inline constexpr uint32_t dma_rdram_mask = 0xFFFFF8;

struct AspMachine {
    uint8_t* rdram = nullptr;
    uint8_t* dmem = nullptr;
    std::array<uint32_t, 32> r{}; // r[0] is never written
    std::array<RSP::r128, 32> v{};
    RSP::VectorUnit vu;

    // DMEM by big-endian address, wrapping at 4096.
    uint8_t u8(uint32_t address) const { return dmem[(address & dmem_mask) ^ 3]; }
    void set_u8(uint32_t address, uint8_t value) { dmem[(address & dmem_mask) ^ 3] = value; }
    uint16_t u16(uint32_t address) const {
        address &= dmem_mask;
        if ((address & 1) == 0) {
            uint16_t value;
            std::memcpy(&value, dmem + (address ^ 2), 2);
            return value;
        }
        return static_cast<uint16_t>((u8(address) << 8) | u8(address + 1));
    }
    void set_u16(uint32_t address, uint16_t value) {
        address &= dmem_mask;
        if ((address & 1) == 0) {
            std::memcpy(dmem + (address ^ 2), &value, 2);
            return;
        }
        set_u8(address, static_cast<uint8_t>(value >> 8));
        set_u8(address + 1, static_cast<uint8_t>(value));
    }
    int16_t s16(uint32_t address) const { return static_cast<int16_t>(u16(address)); }
    uint32_t u32(uint32_t address) const {
        address &= dmem_mask;
        if ((address & 3) == 0) {
            uint32_t value;
            std::memcpy(&value, dmem + address, 4);
            return value;
        }
        return (uint32_t{u16(address)} << 16) | u16(address + 2);
    }
    void set_u32(uint32_t address, uint32_t value) {
        address &= dmem_mask;
        if ((address & 3) == 0) {
            std::memcpy(dmem + address, &value, 4);
            return;
        }
        set_u16(address, static_cast<uint16_t>(value >> 16));
        set_u16(address + 2, static_cast<uint16_t>(value));
    }

    // Vector loads and stores of register `vt` (element 0). Quad moves stop at
    // the next 16-byte boundary; double moves take exactly 8 bytes anywhere.
    void lqv(unsigned vt, uint32_t address);
    void sqv(unsigned vt, uint32_t address);
    void ldv(unsigned vt, uint32_t address);
    void sdv(unsigned vt, uint32_t address);
    // Whole 16 bytes at any address, as a pair of double moves.
    void load_bytes16(unsigned vt, uint32_t address) {
        ldv(vt, address);
        load_upper8(vt, address + 8);
    }
    void store_bytes16(unsigned vt, uint32_t address) {
        sdv(vt, address);
        store_upper8(vt, address + 8);
    }
    void load_upper8(unsigned vt, uint32_t address);
    void store_upper8(unsigned vt, uint32_t address);

    // Segmented address of w1: the segment's base plus bits 23-0. Segments
    // above 15 lie outside the table (in the state area and the command
    // buffer) and are refused.
    bool resolve(uint32_t w1, uint32_t& address) const;

    // DMA: `length` bytes exactly (none when 0 or less), RDRAM side on the
    // 8-byte boundary at or below `rdram_address` within 16 MiB, DMEM side
    // unaligned and wrapping.
    void dma_read(uint32_t dmem_address, uint32_t rdram_address, int32_t length);
    void dma_write(uint32_t dmem_address, uint32_t rdram_address, int32_t length);
};

} // namespace morvex::rsp
