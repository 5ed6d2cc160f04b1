/*
 * Implements the DMEM and RDRAM movers that the handlers drive. Both memories hold big-endian byte
 * addresses over host-order 32-bit words, so a byte lives at address XOR 3 and an aligned halfword
 * at address XOR 2. Aligned cases copy whole host words, and the rest go byte by byte through u8
 * and set_u8, which wrap at 4096. Each DMA stores its operands in the scalar registers before
 * copying.
 */
#include "asp_machine.h"

#include "morvex_abi/audio_command.h"

namespace morvex::rsp {
namespace {

// Byte b of a vector register (byte 0 is the high byte of element 0).
uint8_t vector_byte(const RSP::r128& v, unsigned b) {
    // Byte b is in element b / 2, with odd bytes in the low half. For example, b = 5 is the low
    // byte of element 2.
    const uint16_t element = v.e[b >> 1];
    return static_cast<uint8_t>((b & 1) ? element : element >> 8);
}

void set_vector_byte(RSP::r128& v, unsigned b, uint8_t value) {
    uint16_t& element = v.e[b >> 1];
    element = (b & 1) ? static_cast<uint16_t>((element & 0xFF00) | value)
                      : static_cast<uint16_t>((element & 0x00FF) | (value << 8));
}

} // namespace

void AspMachine::lqv(unsigned vt, uint32_t address) {
    address &= dmem_mask;
    // Counts the bytes up to the next 16-byte boundary. For 0x36A that is 16 - 10 = 6, so only
    // vector bytes 0-5 change and the rest keep their old value.
    const unsigned bytes = 16 - (address & 15);
    if (bytes == 16) {
        // An aligned quad is four host words, each two elements high first.
        uint32_t words[4];
        std::memcpy(words, dmem + address, sizeof(words));
        for (unsigned i = 0; i < 4; i++) {
            v[vt].e[2 * i] = static_cast<uint16_t>(words[i] >> 16);
            v[vt].e[2 * i + 1] = static_cast<uint16_t>(words[i]);
        }
        return;
    }
    for (unsigned b = 0; b < bytes; b++) {
        set_vector_byte(v[vt], b, u8(address + b));
    }
}

void AspMachine::sqv(unsigned vt, uint32_t address) {
    address &= dmem_mask;
    const unsigned bytes = 16 - (address & 15);
    if (bytes == 16) {
        uint32_t words[4];
        for (unsigned i = 0; i < 4; i++) {
            // Packs each element pair high half first, so a host word matches the layout u16 reads
            // back.
            words[i] = (uint32_t{v[vt].e[2 * i]} << 16) | v[vt].e[2 * i + 1];
        }
        std::memcpy(dmem + address, words, sizeof(words));
        return;
    }
    for (unsigned b = 0; b < bytes; b++) {
        set_u8(address + b, vector_byte(v[vt], b));
    }
}

void AspMachine::ldv(unsigned vt, uint32_t address) {
    // Even addresses go through u16, which masks each address. An 8-byte move starting at 0xFFC
    // therefore wraps its last two elements to 0x000.
    if ((address & 1) == 0) {
        for (unsigned i = 0; i < 4; i++) {
            v[vt].e[i] = u16(address + 2 * i);
        }
        return;
    }
    for (unsigned b = 0; b < 8; b++) {
        set_vector_byte(v[vt], b, u8(address + b));
    }
}

void AspMachine::sdv(unsigned vt, uint32_t address) {
    if ((address & 1) == 0) {
        for (unsigned i = 0; i < 4; i++) {
            set_u16(address + 2 * i, v[vt].e[i]);
        }
        return;
    }
    for (unsigned b = 0; b < 8; b++) {
        set_u8(address + b, vector_byte(v[vt], b));
    }
}

void AspMachine::load_upper8(unsigned vt, uint32_t address) {
    if ((address & 1) == 0) {
        for (unsigned i = 0; i < 4; i++) {
            v[vt].e[4 + i] = u16(address + 2 * i);
        }
        return;
    }
    for (unsigned b = 0; b < 8; b++) {
        set_vector_byte(v[vt], 8 + b, u8(address + b));
    }
}

void AspMachine::store_upper8(unsigned vt, uint32_t address) {
    if ((address & 1) == 0) {
        for (unsigned i = 0; i < 4; i++) {
            set_u16(address + 2 * i, v[vt].e[4 + i]);
        }
        return;
    }
    for (unsigned b = 0; b < 8; b++) {
        set_u8(address + b, vector_byte(v[vt], 8 + b));
    }
}

bool AspMachine::resolve(uint32_t w1, uint32_t& address) const {
    const uint32_t segment = w1 >> 24;
    // A refused segment leaves `address` unwritten, so callers must return rather than use it.
    if (segment >= audio_segment_count) {
        return false;
    }
    // The 24-bit offset is added to the table's base without masking, so the sum can pass 16 MiB;
    // only the DMA's mask brings it back.
    address = u32(audio_segment_table + 4 * segment) + (w1 & 0xFFFFFF);
    return true;
}

void AspMachine::dma_read(uint32_t dmem_address, uint32_t rdram_address, int32_t length) {
    r[reg::dma_dmem] = dmem_address;
    r[reg::dma_rdram] = rdram_address;
    // A length of 0 stores 0xFFFFFFFF here, and negative lengths copy nothing.
    r[reg::dma_length] = static_cast<uint32_t>(length - 1);
    // Rounds down to 8 bytes, so 0x123 reads from 0x120.
    uint32_t source = rdram_address & dma_rdram_mask;
    dmem_address &= dmem_mask;
    // Whole words line up in both memories when the DMEM side is word aligned.
    if ((dmem_address & 3) == 0) {
        while (length >= 4) {
            std::memcpy(dmem + dmem_address, rdram + source, 4);
            dmem_address = (dmem_address + 4) & dmem_mask;
            source = (source + 4) & 0xFFFFFF;
            length -= 4;
        }
    }
    for (int32_t i = 0; i < length; i++) {
        set_u8(dmem_address + i, rdram[((source + i) & 0xFFFFFF) ^ 3]);
    }
}

void AspMachine::dma_write(uint32_t dmem_address, uint32_t rdram_address, int32_t length) {
    r[reg::dma_dmem] = dmem_address;
    r[reg::dma_rdram] = rdram_address;
    r[reg::dma_length] = static_cast<uint32_t>(length - 1);
    uint32_t target = rdram_address & dma_rdram_mask;
    dmem_address &= dmem_mask;
    if ((dmem_address & 3) == 0) {
        while (length >= 4) {
            std::memcpy(rdram + target, dmem + dmem_address, 4);
            dmem_address = (dmem_address + 4) & dmem_mask;
            target = (target + 4) & 0xFFFFFF;
            length -= 4;
        }
    }
    for (int32_t i = 0; i < length; i++) {
        rdram[((target + i) & 0xFFFFFF) ^ 3] = u8(dmem_address + i);
    }
}

} // namespace morvex::rsp
