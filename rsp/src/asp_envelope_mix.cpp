// Envelope mixer: one voice's samples, scaled by a volume per channel that
// ramps geometrically per block of eight samples toward its target, are added
// into the dry and wet bus buffers of both channels.

#include "asp_entry_points.h"
#include "asp_handlers.h"
#include "morvex_abi/audio_command.h"

namespace morvex::rsp {
namespace {

constexpr uint32_t state_bytes = 80;
constexpr uint32_t staging = 0xF90;
constexpr uint32_t staged_parameters = 0xFD0;
// Without auxiliary buffers the wet results land here and are thrown away.
constexpr uint32_t wet_discard = 0xFE0;

// Elements of the ramp parameters (state area 0x370-0x37F or the saved copy).
constexpr unsigned p_target_left = 0;
constexpr unsigned p_rate_left = 1; // integer part; the fraction follows
constexpr unsigned p_target_right = 3;
constexpr unsigned p_rate_right = 4;
constexpr unsigned p_dry = 6;
constexpr unsigned p_wet = 7;

// Vector registers.
constexpr unsigned v_zero = 0;
constexpr unsigned v_constants = 1; // DMEM 0x000; element 6 scales the bus
constexpr unsigned v_d50 = 2;
constexpr unsigned v_db0 = 3;
constexpr unsigned v_parameters = 4;
constexpr unsigned v_start = 5; // element 0: left, 1: right current volume
constexpr unsigned v_input = 6;
constexpr unsigned v_bus = 7;
constexpr unsigned v_dry_gain = 8;
constexpr unsigned v_wet_gain = 9;
constexpr unsigned v_product_high = 10;
constexpr unsigned v_product_low = 11;
constexpr unsigned v_step_high = 12;
constexpr unsigned v_step_low = 13;
constexpr unsigned v_discard = 14;
constexpr unsigned v_volume_high = 16; // 16: left, 17: right
constexpr unsigned v_volume_low = 18;  // 18: left, 19: right

constexpr unsigned element_bus_scale = 8 + 6;

struct Channel {
    unsigned target; // element of v_parameters
    unsigned rate;
    unsigned high; // vector registers of the lane volumes
    unsigned low;
    uint32_t dry_register;
    uint32_t wet_register;
};

constexpr Channel channels[2] = {
    {p_target_left, p_rate_left, v_volume_high, v_volume_low, reg::output, reg::wet_left},
    {p_target_right, p_rate_right, v_volume_high + 1, v_volume_low + 1, reg::aux_right, reg::wet_right},
};

// The first block after INIT: a linear ramp across the eight lanes from the
// current volume to the volume times the rate.
void interpolated_volume(AspMachine& m, const Channel& c, unsigned start_element) {
    auto& vu = m.vu;
    auto& v = m.v;
    v[c.high] = v[v_start].select(8 + start_element);
    v[c.low] = RSP::r128{};
    vu.vmudm(v[v_discard], v[c.high], v[v_parameters], 8 + c.rate + 1);
    vu.vmadh(v[v_product_high], v[c.high], v[v_parameters], 8 + c.rate);
    vu.vmadn(v[v_product_low], v[c.low], v[v_parameters], 8 + c.rate);
    vu.vsubc(v[v_step_low], v[v_product_low], v[c.low], 0);
    vu.vsub(v[v_step_high], v[v_product_high], v[c.high], 0);
    vu.vmudl(v[v_discard], v[v_step_low], v[v_db0], 0);
    vu.vmadn(v[v_discard], v[v_db0], v[v_step_high], 0);
    vu.vmadm(v[v_discard], v[v_zero], v[v_zero], 0);
    vu.vmadn(v[c.low], v[c.low], v[v_d50], 0);
    vu.vmadh(v[c.high], v[c.high], v[v_d50], 0);
}

// Every other block: the lane volumes times the rate, the low-by-low term
// truncated.
void ramped_volume(AspMachine& m, const Channel& c) {
    auto& vu = m.vu;
    auto& v = m.v;
    vu.vmudl(v[v_discard], v[c.low], v[v_parameters], 8 + c.rate + 1);
    vu.vmadm(v[v_discard], v[c.high], v[v_parameters], 8 + c.rate + 1);
    vu.vmadn(v[c.low], v[c.low], v[v_parameters], 8 + c.rate);
    vu.vmadh(v[c.high], v[c.high], v[v_parameters], 8 + c.rate);
}

void mix_into(AspMachine& m, uint32_t bus, unsigned gain) {
    auto& vu = m.vu;
    auto& v = m.v;
    m.lqv(v_bus, bus);
    vu.vmulf(v[v_bus], v[v_bus], v[v_constants], element_bus_scale);
    vu.vmacf(v[v_bus], v[v_input], v[gain], 0);
    m.sqv(v_bus, bus);
}

} // namespace

void envelope_mix(AspMachine& m) {
    uint32_t state;
    if (!m.resolve(m.r[reg::w1], state)) {
        return;
    }
    m.r[reg::state] = state;
    m.r[reg::flags] = (m.r[reg::w0] >> 16) & 0xFF;
    if ((m.r[reg::flags] & AUDIO_FLAG_INIT) == 0) {
        m.r[reg::resume] = imem::envelope_state_loaded;
        m.dma_read(staging, state, state_bytes);
    }
    envelope_mix_resume(m);
}

void envelope_mix_resume(AspMachine& m) {
    auto& vu = m.vu;
    auto& v = m.v;
    const bool init = (m.r[reg::flags] & AUDIO_FLAG_INIT) != 0;
    const bool aux = (m.r[reg::flags] & AUDIO_FLAG_AUX) != 0;
    m.r[reg::input] = m.u16(0x360);
    m.r[reg::output] = m.u16(0x362);
    m.r[reg::count] = m.u16(0x364);
    m.r[reg::aux_right] = m.u16(0x36A);
    m.r[reg::wet_left] = aux ? m.u16(0x36C) : wet_discard;
    m.r[reg::wet_right] = aux ? m.u16(0x36E) : wet_discard;
    m.r[reg::wet_step] = aux ? 16 : 0;

    v[v_zero] = RSP::r128{};
    m.lqv(v_constants, 0x000);
    m.lqv(v_d50, 0x050);
    m.lqv(v_db0, 0x0B0);
    if (init) {
        m.lqv(v_parameters, 0x370);
        v[v_start].e[0] = m.u16(0x366);
        v[v_start].e[1] = m.u16(0x368);
    } else {
        m.lqv(v_parameters, staged_parameters);
        m.lqv(v_volume_high, staging);
        m.lqv(v_volume_low, staging + 0x10);
        m.lqv(v_volume_high + 1, staging + 0x20);
        m.lqv(v_volume_low + 1, staging + 0x30);
    }
    // A falling ramp (rate below 1.0) stops at its target from above, a rising
    // or steady one from below.
    bool falling[2];
    for (unsigned c = 0; c < 2; c++) {
        falling[c] = static_cast<int16_t>(v[v_parameters].e[channels[c].rate]) < 1;
    }

    int32_t count = static_cast<int32_t>(m.r[reg::count]);
    bool first_block = init;
    for (;;) {
        m.lqv(v_input, m.r[reg::input]);
        for (unsigned c = 0; c < 2; c++) {
            const Channel& channel = channels[c];
            if (first_block) {
                interpolated_volume(m, channel, c);
            } else {
                ramped_volume(m, channel);
            }
            if (falling[c]) {
                vu.vge(v[channel.high], v[channel.high], v[v_parameters], 8 + channel.target);
            } else {
                vu.vcl(v[channel.high], v[channel.high], v[v_parameters], 8 + channel.target);
            }
            vu.vmulf(v[v_dry_gain], v[channel.high], v[v_parameters], 8 + p_dry);
            vu.vmulf(v[v_wet_gain], v[channel.high], v[v_parameters], 8 + p_wet);
            mix_into(m, m.r[channel.dry_register], v_dry_gain);
            mix_into(m, m.r[channel.wet_register], v_wet_gain);
        }
        m.r[reg::input] += 16;
        m.r[reg::output] += 16;
        m.r[reg::aux_right] += 16;
        m.r[reg::wet_left] += m.r[reg::wet_step];
        m.r[reg::wet_right] += m.r[reg::wet_step];
        const int32_t before = count;
        count -= 16;
        if (first_block) {
            first_block = false;
            continue;
        }
        if (before < 17) {
            break;
        }
    }

    m.sqv(v_volume_high, staging);
    m.sqv(v_volume_low, staging + 0x10);
    m.sqv(v_volume_high + 1, staging + 0x20);
    m.sqv(v_volume_low + 1, staging + 0x30);
    m.sqv(v_parameters, staged_parameters);
    m.r[reg::resume] = imem::envelope_state_saved;
    m.dma_write(staging, m.r[reg::state], state_bytes);
}

} // namespace morvex::rsp
