// The small handlers: DMEM state, moves between RDRAM and DMEM or within DMEM,
// and the two stateless sample commands, mix and interleave.

#include "asp_entry_points.h"
#include "asp_handlers.h"
#include "morvex_abi/audio_command.h"

namespace morvex::rsp {
namespace {

// Vector registers of mix and interleave.
constexpr unsigned v_zero = 0;
constexpr unsigned v_constants = 1; // DMEM 0x000
constexpr unsigned v_gain = 2;
constexpr unsigned v_in_a = 3;
constexpr unsigned v_in_b = 4;
constexpr unsigned v_out_a = 5;
constexpr unsigned v_out_b = 6;

// Selector of element 6 of the constant vector: the mix's output scale.
constexpr unsigned element_output_scale = 8 + 6;

uint16_t operand_a(const AspMachine& m) { return static_cast<uint16_t>(m.r[reg::w0]); }
uint16_t high_half(uint32_t word) { return static_cast<uint16_t>(word >> 16); }
uint16_t low_half(uint32_t word) { return static_cast<uint16_t>(word); }
// Offsets a buffer operand by AUDIO_BUFFER_BASE and keeps only the low 16 bits, so a sum past
// 0xFFFF wraps to the start of the range.
uint32_t buffer(uint16_t operand) { return (operand + AUDIO_BUFFER_BASE) & 0xFFFF; }

} // namespace

void set_segment(AspMachine& m) {
    // The top byte of w1 selects the entry, four bytes each, and its low 24 bits are stored:
    // 0x03123456 writes 0x123456 at audio_segment_table + 12.
    const uint32_t segment = m.r[reg::w1] >> 24;
    // The table has sixteen entries; a larger number would write the state
    // area and the command buffer behind it.
    if (segment >= audio_segment_count) {
        return;
    }
    m.set_u32(audio_segment_table + 4 * segment, m.r[reg::w1] & 0xFFFFFF);
}

void set_loop(AspMachine& m) {
    uint32_t address;
    if (m.resolve(m.r[reg::w1], address)) {
        m.set_u32(0x370, address);
    }
}

void set_buffer(AspMachine& m) {
    const uint32_t w1 = m.r[reg::w1];
    // Bits 16 to 23 of w0 are the flags; they stay in the flags register as well as choosing which
    // fields are written.
    m.r[reg::flags] = (m.r[reg::w0] >> 16) & 0xFF;
    if (m.r[reg::flags] & AUDIO_FLAG_AUX) {
        m.set_u16(0x36A, static_cast<uint16_t>(buffer(operand_a(m))));
        m.set_u16(0x36C, static_cast<uint16_t>(buffer(high_half(w1))));
        m.set_u16(0x36E, static_cast<uint16_t>(buffer(low_half(w1))));
        return;
    }
    // Without AUX, the input and output offsets go to 0x360 and 0x362 and the count to 0x364,
    // without the buffer base; load, save, interleave and mix read them from there.
    m.set_u16(0x360, static_cast<uint16_t>(buffer(operand_a(m))));
    m.set_u16(0x362, static_cast<uint16_t>(buffer(high_half(w1))));
    m.set_u16(0x364, low_half(w1));
}

void set_volume(AspMachine& m) {
    const uint32_t flags = (m.r[reg::w0] >> 16) & 0xFF;
    const uint16_t value = operand_a(m);
    const uint32_t w1 = m.r[reg::w1];
    m.r[reg::flags] = flags;
    // AUX wins over VOLUME, which wins over LEFT; under VOLUME, LEFT picks 0x366 and its absence
    // 0x368.
    if (flags & AUDIO_FLAG_AUX) {
        m.set_u16(0x37C, value);
        m.set_u16(0x37E, low_half(w1));
    } else if (flags & AUDIO_FLAG_VOLUME) {
        m.set_u16((flags & AUDIO_FLAG_LEFT) ? 0x366 : 0x368, value);
    } else if (flags & AUDIO_FLAG_LEFT) {
        m.set_u16(0x370, value);
        m.set_u32(0x372, w1);
    } else {
        m.set_u16(0x376, value);
        m.set_u32(0x378, w1);
    }
}

void load(AspMachine& m) {
    m.r[reg::count] = m.u16(0x364);
    m.r[reg::input] = m.u16(0x360);
    uint32_t address;
    // A zero count or an address that does not resolve ends the command before the resume point is
    // set or any transfer starts.
    if (m.r[reg::count] == 0 || !m.resolve(m.r[reg::w1], address)) {
        return;
    }
    m.r[reg::resume] = imem::load_done;
    m.dma_read(m.r[reg::input], address, static_cast<int32_t>(m.r[reg::count]));
}

void save(AspMachine& m) {
    m.r[reg::count] = m.u16(0x364);
    m.r[reg::output] = m.u16(0x362);
    uint32_t address;
    if (m.r[reg::count] == 0 || !m.resolve(m.r[reg::w1], address)) {
        return;
    }
    m.r[reg::resume] = imem::save_done;
    m.dma_write(m.r[reg::output], address, static_cast<int32_t>(m.r[reg::count]));
}

void load_book(AspMachine& m) {
    // Unlike load, the byte count is the low half of w0 and the target is always audio_book_area.
    m.r[reg::count] = operand_a(m);
    uint32_t address;
    if (m.r[reg::count] == 0 || !m.resolve(m.r[reg::w1], address)) {
        return;
    }
    m.r[reg::resume] = imem::load_book_done;
    m.dma_read(audio_book_area, address, static_cast<int32_t>(m.r[reg::count]));
}

void clear(AspMachine& m) {
    const uint32_t count = low_half(m.r[reg::w1]);
    const uint32_t target = buffer(operand_a(m));
    m.v[v_zero] = RSP::r128{};
    // The stores are whole 16-byte blocks, so the count rounds up: a count of 20 clears 32 bytes.
    for (uint32_t k = 0; k < count; k += 16) {
        m.store_bytes16(v_zero, target + k);
    }
}

void dmem_move(AspMachine& m) {
    const uint32_t count = low_half(m.r[reg::w1]);
    const uint32_t source = buffer(operand_a(m));
    const uint32_t target = buffer(high_half(m.r[reg::w1]));
    // Copied 16 bytes at a time, upward; the count rounds up as in clear.
    for (uint32_t k = 0; k < count; k += 16) {
        m.load_bytes16(v_in_a, source + k);
        m.store_bytes16(v_in_a, target + k);
    }
}

void interleave(AspMachine& m) {
    const uint32_t count = m.u16(0x364);
    const uint32_t left = buffer(high_half(m.r[reg::w1]));
    const uint32_t right = buffer(low_half(m.r[reg::w1]));
    const uint32_t output = m.u16(0x362);
    // Each step reads eight samples per side and writes 32 bytes, left then right: with k = 16 and
    // i = 1, left lands at output + 36 and right at output + 38.
    for (uint32_t k = 0; k < count; k += 16) {
        m.lqv(v_in_a, left + k);
        m.lqv(v_in_b, right + k);
        for (unsigned i = 0; i < 8; i++) {
            m.set_u16(output + 2 * k + 4 * i, m.v[v_in_a].e[i]);
            m.set_u16(output + 2 * k + 4 * i + 2, m.v[v_in_b].e[i]);
        }
    }
}

void mix(AspMachine& m) {
    const uint32_t count = m.u16(0x364);
    // The loop handles 32 bytes per step, so a nonzero count rounds up: 40 processes 64 bytes.
    if (count == 0) {
        return;
    }
    const uint32_t input = buffer(high_half(m.r[reg::w1]));
    const uint32_t output = buffer(low_half(m.r[reg::w1]));
    m.lqv(v_constants, 0x000);
    // Only element 0 is set; selector 8 gives element 0 to every lane, so the rest of v_gain does
    // not matter.
    m.v[v_gain].e[0] = operand_a(m);
    auto& vu = m.vu;
    for (uint32_t k = 0; k < count; k += 32) {
        m.lqv(v_out_a, output + k);
        m.lqv(v_in_a, input + k);
        m.lqv(v_out_b, output + k + 16);
        m.lqv(v_in_b, input + k + 16);
        // Each half scales the existing output by element 6 of the constant vector, then
        // accumulates the input times the gain, and the sum is stored back over the output.
        vu.vmulf(m.v[v_out_a], m.v[v_out_a], m.v[v_constants], element_output_scale);
        vu.vmacf(m.v[v_out_a], m.v[v_in_a], m.v[v_gain], 8);
        vu.vmulf(m.v[v_out_b], m.v[v_out_b], m.v[v_constants], element_output_scale);
        vu.vmacf(m.v[v_out_b], m.v[v_in_b], m.v[v_gain], 8);
        m.sqv(v_out_a, output + k);
        m.sqv(v_out_b, output + k + 16);
    }
}

} // namespace morvex::rsp
