// Resample: every output is a four-tap interpolation of the input at a
// position that advances by the pitch; the coefficient row comes from the top
// six bits of the position's fraction. Positions and addresses are worked out
// eight lanes at a time with the data segment's constant vectors.

#include "asp_entry_points.h"
#include "asp_handlers.h"
#include "morvex_abi/audio_command.h"

namespace morvex::rsp {
namespace {

constexpr uint32_t state_bytes = 32;
constexpr uint32_t staged_history = 0xF90;
constexpr uint32_t staged_fraction = 0xF98;
constexpr uint32_t staged_kept = 0xF9A;
constexpr uint32_t staged_block = 0xFA0;
constexpr uint32_t sample_address_scratch = 0xFB0;
constexpr uint32_t coefficient_address_scratch = 0xFC0;
constexpr uint32_t state_address_scratch = 0xFD0;
constexpr uint32_t coefficient_table = 0x0C0;

// Vector registers.
constexpr unsigned v_d40 = 1; // D40..DA0 in v1..v7
constexpr unsigned v_d50 = 2;
constexpr unsigned v_d60 = 3;
constexpr unsigned v_d70 = 4;
constexpr unsigned v_e = 8;
constexpr unsigned v_scalars = 9; // element 0 fraction, 1 pitch, 2 A0, 3 0x40, 4 0xC0
constexpr unsigned v_integer = 10;
constexpr unsigned v_fraction = 11;
constexpr unsigned v_sample_address = 12;
constexpr unsigned v_coefficient_address = 13;
constexpr unsigned v_row = 14;
constexpr unsigned v_discard = 15;
constexpr unsigned v_taps = 16;         // 16..19: the taps of lanes k and k + 4
constexpr unsigned v_coefficients = 20; // 20..23
constexpr unsigned v_sums = 24;         // 24..27
constexpr unsigned v_output = 28;

constexpr unsigned element_fraction = 8 + 0;
constexpr unsigned element_pitch = 8 + 1;
constexpr unsigned element_a0 = 8 + 2;
constexpr unsigned element_row_scale = 8 + 3;
constexpr unsigned element_table = 8 + 4;
constexpr unsigned element_last = 8 + 7;
constexpr unsigned pairs_odd = 3;    // (1,1,3,3,5,5,7,7)
constexpr unsigned quads_middle = 6; // (2,2,2,2,6,6,6,6)
constexpr unsigned quads_first = 4;  // (0,0,0,0,4,4,4,4)

void copy_dmem(AspMachine& m, uint32_t target, uint32_t source, uint32_t bytes) {
    for (uint32_t i = 0; i < bytes; i++) {
        m.set_u8(target + i, m.u8(source + i));
    }
}

// Sample and coefficient-row addresses of the eight lanes whose positions are
// in v_integer and v_fraction, kept in registers and in the scratch area.
void lane_addresses(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    vu.vmudn(v[v_discard], v[v_d50], v[v_scalars], element_a0);
    vu.vmadn(v[v_sample_address], v[v_integer], v[v_d60], 8 + 2);
    vu.vmudl(v[v_row], v[v_fraction], v[v_scalars], element_row_scale);
    vu.vmudn(v[v_discard], v[v_row], v[v_d60], 8 + 4);
    vu.vmadn(v[v_coefficient_address], v[v_d50], v[v_scalars], element_table);
    m.sqv(v_sample_address, sample_address_scratch);
    m.sqv(v_coefficient_address, coefficient_address_scratch);
}

// Positions of the next eight lanes, continuing from lane 7 of this group.
void next_positions(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    vu.vmudm(v[v_discard], v[v_d50], v[v_fraction], element_last);
    vu.vmadh(v[v_discard], v[v_d50], v[v_integer], element_last);
    vu.vmadm(v[v_integer], v[v_d40], v[v_scalars], element_pitch);
    vu.vmadn(v[v_fraction], v[v_d50], v[v_d60], 8 + 0);
}

void interpolate_group(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    for (unsigned k = 0; k < 4; k++) {
        const uint32_t first = m.u16(sample_address_scratch + 2 * k);
        const uint32_t second = m.u16(sample_address_scratch + 2 * (k + 4));
        const uint32_t first_row = m.u16(coefficient_address_scratch + 2 * k);
        const uint32_t second_row = m.u16(coefficient_address_scratch + 2 * (k + 4));
        m.ldv(v_taps + k, first);
        m.load_upper8(v_taps + k, second);
        m.ldv(v_coefficients + k, first_row);
        m.load_upper8(v_coefficients + k, second_row);
        vu.vmulf(v[v_sums + k], v[v_taps + k], v[v_coefficients + k], 0);
        vu.vadd(v[v_sums + k], v[v_sums + k], v[v_sums + k], pairs_odd);
        vu.vadd(v[v_sums + k], v[v_sums + k], v[v_sums + k], quads_middle);
    }
    vu.vmudn(v[v_discard], v[v_d70], v[v_sums + 0], quads_first);
    vu.vmadn(v[v_discard], v[v_d70 + 1], v[v_sums + 1], quads_first);
    vu.vmadn(v[v_discard], v[v_d70 + 2], v[v_sums + 2], quads_first);
    vu.vmadn(v[v_output], v[v_d70 + 3], v[v_sums + 3], quads_first);
}

} // namespace

void resample(AspMachine& m) {
    uint32_t state;
    if (!m.resolve(m.r[reg::w1], state)) {
        return;
    }
    m.r[reg::state] = state;
    m.set_u32(state_address_scratch, state);
    m.r[reg::flags] = (m.r[reg::w0] >> 16) & 0xFF;
    m.r[reg::operand] = m.r[reg::w0] & 0xFFFF;
    m.r[reg::input] = m.u16(0x360);
    m.r[reg::output] = m.u16(0x362);
    m.r[reg::count] = m.u16(0x364);
    if (m.r[reg::flags] & AUDIO_FLAG_INIT) {
        m.set_u32(staged_history, 0);
        m.set_u32(staged_history + 4, 0);
        m.set_u16(staged_fraction, 0);
    } else {
        m.r[reg::resume] = imem::resample_state_loaded;
        m.dma_read(staged_history, state, state_bytes);
    }
    resample_resume(m);
}

void resample_resume(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    const uint32_t input = m.r[reg::input];
    uint32_t output = m.r[reg::output];
    int32_t count = static_cast<int32_t>(m.r[reg::count]);

    uint32_t start = input;
    if (m.r[reg::flags] & AUDIO_FLAG_CONTINUE) {
        copy_dmem(m, input - 16, staged_block, 16);
        start = input - m.u16(staged_kept);
    }
    copy_dmem(m, start - 8, staged_history, 8);

    for (unsigned k = 0; k < 7; k++) {
        m.lqv(v_d40 + k, 0x040 + 16 * k);
    }
    v[v_scalars].e[0] = m.u16(staged_fraction);
    v[v_scalars].e[1] = static_cast<uint16_t>(m.r[reg::operand]);
    v[v_scalars].e[2] = static_cast<uint16_t>(start - 8);
    v[v_scalars].e[3] = 0x40;
    v[v_scalars].e[4] = static_cast<uint16_t>(coefficient_table);

    // First group: lane i sits at F + E[i] * P, E = D40 - 2 * D50.
    vu.vsub(v[v_e], v[v_d40], v[v_d50], 0);
    vu.vsub(v[v_e], v[v_e], v[v_d50], 0);
    vu.vmudm(v[v_discard], v[v_d50], v[v_scalars], element_fraction);
    vu.vmadm(v[v_integer], v[v_e], v[v_scalars], element_pitch);
    vu.vmadn(v[v_fraction], v[v_d50], v[v_d60], 8 + 0);
    lane_addresses(m);

    for (;;) {
        interpolate_group(m);
        next_positions(m);
        lane_addresses(m);
        m.sqv(v_output, output);
        output += 16;
        const int32_t before = count;
        count -= 16;
        if (before == 16 || count < 0) {
            break;
        }
    }

    // The group after the last one gives the state for the next call.
    const uint32_t next_tap = v[v_sample_address].e[0];
    m.set_u16(staged_fraction, v[v_fraction].e[0]);
    copy_dmem(m, staged_history, next_tap, 8);
    const uint32_t misalignment = (next_tap + 8 - input) & 15;
    m.set_u16(staged_kept, static_cast<uint16_t>(misalignment == 0 ? 0 : 16 - misalignment));
    copy_dmem(m, staged_block, next_tap + 8 - misalignment, 16);
    m.r[reg::resume] = imem::resample_state_saved;
    m.dma_write(staged_history, m.u32(state_address_scratch), state_bytes);
}

} // namespace morvex::rsp
