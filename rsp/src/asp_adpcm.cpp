// ADPCM decode: 9-byte frames of sixteen 4-bit codes become sixteen samples,
// each half of eight predicted from the two samples before it with the
// predictor's two coefficient rows.

#include "asp_entry_points.h"
#include "asp_handlers.h"
#include "morvex_abi/audio_command.h"

namespace morvex::rsp {
namespace {

constexpr uint32_t frame_bytes = 9;
constexpr uint32_t state_bytes = 32;

// Data-segment constants.
constexpr uint32_t code_masks = 0x030;       // four s16
constexpr uint32_t code_multipliers = 0x038; // four s16
constexpr uint32_t output_scale = 0x008;     // F
constexpr uint32_t code_weight = 0x00A;      // D

// Vector registers.
constexpr unsigned v_zero = 0;
constexpr unsigned v_row_a = 1;
constexpr unsigned v_row_b = 2;
constexpr unsigned v_codes = 3;     // scaled codes of the half being decoded
constexpr unsigned v_history = 4;   // element 6: h2, element 7: h1
constexpr unsigned v_constants = 5; // element 4: F, element 5: D
constexpr unsigned v_middle = 6;
constexpr unsigned v_high = 7;
constexpr unsigned v_result = 8;
constexpr unsigned v_discard = 9;
constexpr unsigned v_shifted_b = 16; // 16..23: row B moved down by k + 1 lanes

constexpr unsigned element_f = 8 + 4;
constexpr unsigned element_d = 8 + 5;

// Decodes one half of a frame: eight samples from the history in v_history
// (elements 6 and 7) and the scaled codes in v_codes; leaves them in v_result.
void decode_half(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    vu.vmudh(v[v_discard], v[v_row_a], v[v_history], 8 + 6);
    vu.vmadh(v[v_discard], v[v_row_b], v[v_history], 8 + 7);
    for (unsigned k = 0; k < 7; k++) {
        vu.vmadh(v[v_discard], v[v_shifted_b + k], v[v_codes], 8 + k);
    }
    vu.vmadh(v[v_discard], v[v_codes], v[v_constants], element_d);
    // The sum is read back as a wrapping 32-bit value and scaled by F.
    vu.vsar(v[v_middle], RSP::AccumulatorPart::Middle);
    vu.vsar(v[v_high], RSP::AccumulatorPart::High);
    vu.vmudn(v[v_discard], v[v_middle], v[v_constants], element_f);
    vu.vmadh(v[v_result], v[v_high], v[v_constants], element_f);
}

} // namespace

void adpcm_decode(AspMachine& m) {
    uint32_t state;
    if (!m.resolve(m.r[reg::w1], state)) {
        return;
    }
    m.r[reg::state] = state;
    m.r[reg::flags] = (m.r[reg::w0] >> 16) & 0xFF;
    m.r[reg::input] = m.u16(0x360);
    m.r[reg::output] = m.u16(0x362);
    m.r[reg::count] = m.u16(0x364);
    m.v[v_zero] = RSP::r128{};
    m.sqv(v_zero, m.r[reg::output]);
    m.sqv(v_zero, m.r[reg::output] + 16);
    if ((m.r[reg::flags] & AUDIO_FLAG_INIT) == 0) {
        const uint32_t source = (m.r[reg::flags] & AUDIO_FLAG_LOOP) ? m.u32(0x370) : state;
        m.r[reg::resume] = imem::adpcm_state_loaded;
        m.dma_read(m.r[reg::output], source, state_bytes);
    }
    adpcm_decode_resume(m);
}

void adpcm_decode_resume(AspMachine& m) {
    auto& v = m.v;
    const uint32_t input = m.r[reg::input];
    const uint32_t output = m.r[reg::output];
    int32_t count = static_cast<int32_t>(m.r[reg::count]);

    uint16_t masks[4];
    uint16_t multipliers[4];
    for (unsigned k = 0; k < 4; k++) {
        masks[k] = m.u16(code_masks + 2 * k);
        multipliers[k] = m.u16(code_multipliers + 2 * k);
    }
    m.lqv(v_constants, 0x000);
    v[v_history].e[6] = m.u16(output + 28);
    v[v_history].e[7] = m.u16(output + 30);

    uint32_t frame = 0;
    for (; count > 0; count -= 32, frame++) {
        const uint32_t source = input + frame_bytes * frame;
        const uint8_t header = m.u8(source);
        const unsigned scale = header >> 4;
        const uint32_t predictor = audio_book_area + 32 * (header & 0xF);
        m.load_bytes16(v_row_a, predictor);
        m.load_bytes16(v_row_b, predictor + 16);
        for (unsigned k = 0; k < 7; k++) {
            for (unsigned n = 0; n < 8; n++) {
                v[v_shifted_b + k].e[n] = n >= k + 1 ? v[v_row_b].e[n - 1 - k] : 0;
            }
        }

        // Codes to 16-bit values (VMUDN/VMADN of the masked halfwords), then the
        // scale: below 12 a VMUDM by 0x8000 >> (11 - s), otherwise unchanged.
        uint16_t scaled[16];
        const uint16_t multiplier = static_cast<uint16_t>(0x8000u >> (11 - (scale < 12 ? scale : 11)));
        for (unsigned j = 0; j < 4; j++) {
            const uint16_t codes = m.u16(source + 1 + 2 * j);
            for (unsigned k = 0; k < 4; k++) {
                const int16_t aligned =
                    static_cast<int16_t>(static_cast<uint16_t>((codes & masks[k]) * multipliers[k]));
                scaled[4 * j + k] = scale < 12 ? static_cast<uint16_t>((int32_t{aligned} * multiplier) >> 16)
                                               : static_cast<uint16_t>(aligned);
            }
        }

        const uint32_t target = output + 32 + 32 * frame;
        for (unsigned half = 0; half < 2; half++) {
            for (unsigned n = 0; n < 8; n++) {
                v[v_codes].e[n] = scaled[8 * half + n];
            }
            decode_half(m);
            v[v_history].e[6] = v[v_result].e[6];
            v[v_history].e[7] = v[v_result].e[7];
            m.store_bytes16(v_result, target + 16 * half);
        }
    }

    m.r[reg::resume] = imem::adpcm_state_saved;
    m.dma_write(output + 32 * frame, m.r[reg::state], state_bytes);
}

} // namespace morvex::rsp
