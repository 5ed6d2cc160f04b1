// Pole filter: a second-order recursive filter run over blocks of eight
// samples, the recursion expanded over the block with two coefficient rows.

#include "asp_entry_points.h"
#include "asp_handlers.h"
#include "morvex_abi/audio_command.h"

namespace morvex::rsp {
namespace {

constexpr uint32_t state_bytes = 8;
constexpr uint32_t staging = 0xF90;
constexpr uint32_t row_a = audio_book_area;
constexpr uint32_t row_b = audio_book_area + 16;

// Vector registers.
constexpr unsigned v_row_a = 1;
constexpr unsigned v_row_b = 2;
constexpr unsigned v_impulse = 3;
constexpr unsigned v_scalars = 4; // element 0: 4g, 1: g, 2: 4, 6: y2, 7: y1
constexpr unsigned v_input = 5;
constexpr unsigned v_middle = 6;
constexpr unsigned v_high = 7;
constexpr unsigned v_output = 8;
constexpr unsigned v_discard = 9;
constexpr unsigned v_shifted_impulse = 16; // 16..22: the impulse moved down by j + 1 lanes

constexpr unsigned element_scaled_gain = 8 + 0;
constexpr unsigned element_gain = 8 + 1;
constexpr unsigned element_four = 8 + 2;
constexpr unsigned element_y2 = 8 + 6;
constexpr unsigned element_y1 = 8 + 7;

} // namespace

void pole_filter(AspMachine& m) {
    uint32_t state;
    if (!m.resolve(m.r[reg::w1], state)) {
        return;
    }
    m.r[reg::state] = state;
    m.r[reg::flags] = (m.r[reg::w0] >> 16) & 0xFF;
    m.r[reg::operand] = m.r[reg::w0] & 0xFFFF;
    m.r[reg::input] = m.u16(0x360);
    m.r[reg::output] = m.u16(0x362);
    m.r[reg::count] = m.u16(0x364);
    if (m.r[reg::count] == 0) {
        return;
    }
    m.set_u32(staging, 0);
    if (m.r[reg::flags] & AUDIO_FLAG_INIT) {
        // A first call starts from silence rather than from whatever an
        // earlier command left in the staging area, which would click.
        m.set_u32(staging + 4, 0);
    } else {
        m.r[reg::resume] = imem::pole_filter_state_loaded;
        m.dma_read(staging, state, state_bytes);
    }
    pole_filter_resume(m);
}

void pole_filter_resume(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    const uint32_t input = m.r[reg::input];
    const uint32_t output = m.r[reg::output];
    int32_t count = static_cast<int32_t>(m.r[reg::count]);
    const uint16_t gain = static_cast<uint16_t>(m.r[reg::operand]);

    v[v_scalars].e[0] = static_cast<uint16_t>(4 * gain);
    v[v_scalars].e[1] = gain;
    v[v_scalars].e[2] = 4;
    v[v_scalars].e[6] = m.u16(staging + 4);
    v[v_scalars].e[7] = m.u16(staging + 6);
    m.lqv(v_row_a, row_a);
    m.lqv(v_row_b, row_b);
    // The input's impulse response, row B scaled by the gain, replaces row B.
    vu.vmudm(v[v_impulse], v[v_row_b], v[v_scalars], element_scaled_gain);
    m.sqv(v_impulse, row_b);
    for (unsigned j = 0; j < 7; j++) {
        for (unsigned n = 0; n < 8; n++) {
            v[v_shifted_impulse + j].e[n] = n >= j + 1 ? v[v_impulse].e[n - 1 - j] : 0;
        }
    }

    uint32_t block = 0;
    for (; count > 0; count -= 16, block++) {
        m.load_bytes16(v_input, input + 16 * block);
        vu.vmudh(v[v_discard], v[v_row_a], v[v_scalars], element_y2);
        vu.vmadh(v[v_discard], v[v_row_b], v[v_scalars], element_y1);
        for (unsigned j = 0; j < 7; j++) {
            vu.vmadh(v[v_discard], v[v_shifted_impulse + j], v[v_input], 8 + j);
        }
        vu.vmadh(v[v_discard], v[v_input], v[v_scalars], element_gain);
        vu.vsar(v[v_middle], RSP::AccumulatorPart::Middle);
        vu.vsar(v[v_high], RSP::AccumulatorPart::High);
        vu.vmudn(v[v_discard], v[v_middle], v[v_scalars], element_four);
        vu.vmadh(v[v_output], v[v_high], v[v_scalars], element_four);
        m.store_bytes16(v_output, output + 16 * block);
        v[v_scalars].e[6] = v[v_output].e[6];
        v[v_scalars].e[7] = v[v_output].e[7];
    }

    m.r[reg::resume] = imem::pole_filter_state_saved;
    m.dma_write(output + 16 * block - 8, m.r[reg::state], state_bytes);
}

} // namespace morvex::rsp
