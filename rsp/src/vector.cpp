#include "rsp/vector.h"

#include <cstring>

namespace RSP {
namespace {

// The element a selector delivers to lane `lane`.
constexpr unsigned selected_element(unsigned selector, unsigned lane) {
    if (selector < 2) {
        return lane;
    }
    if (selector < 4) {
        return (lane & ~1u) | (selector & 1u);
    }
    if (selector < 8) {
        return (lane & ~3u) | (selector & 3u);
    }
    return selector - 8;
}

int32_t s16(uint16_t value) {
    return static_cast<int16_t>(value);
}

// Adds a 32-bit signed product to the accumulator at bit 0.
void add_product(int32_t& high, int32_t& low, int32_t product) {
    const int32_t sum = low + (product & 0xFFFF);
    low = sum & 0xFFFF;
    high = static_cast<int32_t>(static_cast<uint32_t>(high) + static_cast<uint32_t>((product >> 16) + (sum >> 16)));
}

uint16_t clamp_high(int32_t high) {
    return static_cast<uint16_t>(sat16(high));
}

// The low part as VMADN reads it out: clamped once the accumulator has left
// the signed 32-bit range (bits 47-31 not all equal).
uint16_t clamp_low(int32_t high, int32_t low) {
    if (high < -32768) {
        return 0;
    }
    if (high > 32767) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>(low);
}

} // namespace

const std::array<std::array<uint8_t, 16>, 16>& r128::shuffle() {
    // Built on first use; the guard of a function-local static makes the first
    // use from several threads safe.
    static const std::array<std::array<uint8_t, 16>, 16> table = [] {
        std::array<std::array<uint8_t, 16>, 16> patterns{};
        for (unsigned selector = 0; selector < 16; selector++) {
            for (unsigned lane = 0; lane < 8; lane++) {
                const unsigned source = selected_element(selector, lane);
                patterns[selector][2 * lane] = static_cast<uint8_t>(2 * source);
                patterns[selector][2 * lane + 1] = static_cast<uint8_t>(2 * source + 1);
            }
        }
        return patterns;
    }();
    return table;
}

r128 r128::select(unsigned selector) const {
    if (selector < 2) {
        return *this;
    }
    r128 result;
    if (selector >= 8) {
        // A broadcast repeats one pattern entry; no need to walk the table.
        result.e.fill(e[selector - 8]);
        return result;
    }
    const auto& pattern = shuffle()[selector];
    for (unsigned lane = 0; lane < 8; lane++) {
        result.e[lane] = e[pattern[2 * lane] >> 1];
    }
    return result;
}

r128 r128::broadcast(uint16_t value) {
    r128 result;
    result.e.fill(value);
    return result;
}

void VectorUnit::clear_carry_flags() {
    carry.fill(false);
    not_equal.fill(false);
}

void VectorUnit::vmulf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        // 2st + 0x8000 needs 33 bits; (st + 0x4000) >> 15 is its part above bit 16.
        const int32_t product = s16(vs.e[i]) * s16(t.e[i]);
        acc_high[i] = (product + 0x4000) >> 15;
        acc_low[i] = static_cast<int32_t>((static_cast<uint32_t>(product) * 2 + 0x8000) & 0xFFFF);
        vd.e[i] = clamp_high(acc_high[i]);
    }
}

void VectorUnit::vmacf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t product = s16(vs.e[i]) * s16(t.e[i]);
        const int32_t sum = acc_low[i] + static_cast<int32_t>((static_cast<uint32_t>(product) * 2) & 0xFFFF);
        acc_low[i] = sum & 0xFFFF;
        acc_high[i] = static_cast<int32_t>(static_cast<uint32_t>(acc_high[i]) +
                                           static_cast<uint32_t>((product >> 15) + (sum >> 16)));
        vd.e[i] = clamp_high(acc_high[i]);
    }
}

void VectorUnit::vmudh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc_high[i] = s16(vs.e[i]) * s16(t.e[i]);
        acc_low[i] = 0;
        vd.e[i] = clamp_high(acc_high[i]);
    }
}

void VectorUnit::vmadh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc_high[i] = static_cast<int32_t>(static_cast<uint32_t>(acc_high[i]) +
                                           static_cast<uint32_t>(s16(vs.e[i]) * s16(t.e[i])));
        vd.e[i] = clamp_high(acc_high[i]);
    }
}

void VectorUnit::vmudm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t product = s16(vs.e[i]) * int32_t{t.e[i]};
        acc_high[i] = product >> 16;
        acc_low[i] = product & 0xFFFF;
        vd.e[i] = static_cast<uint16_t>(acc_high[i]);
    }
}

void VectorUnit::vmadm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        add_product(acc_high[i], acc_low[i], s16(vs.e[i]) * int32_t{t.e[i]});
        vd.e[i] = clamp_high(acc_high[i]);
    }
}

void VectorUnit::vmudn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t product = int32_t{vs.e[i]} * s16(t.e[i]);
        acc_high[i] = product >> 16;
        acc_low[i] = product & 0xFFFF;
        vd.e[i] = static_cast<uint16_t>(acc_low[i]);
    }
}

void VectorUnit::vmadn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        add_product(acc_high[i], acc_low[i], int32_t{vs.e[i]} * s16(t.e[i]));
        vd.e[i] = clamp_low(acc_high[i], acc_low[i]);
    }
}

void VectorUnit::vmudl(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc_high[i] = 0;
        acc_low[i] = static_cast<int32_t>((uint32_t{vs.e[i]} * t.e[i]) >> 16);
        vd.e[i] = static_cast<uint16_t>(acc_low[i]);
    }
}

void VectorUnit::vsar(r128& vd, AccumulatorPart part) const {
    for (unsigned i = 0; i < 8; i++) {
        switch (part) {
        case AccumulatorPart::High: vd.e[i] = static_cast<uint16_t>(acc_high[i] >> 16); break;
        case AccumulatorPart::Middle: vd.e[i] = static_cast<uint16_t>(acc_high[i]); break;
        case AccumulatorPart::Low: vd.e[i] = static_cast<uint16_t>(acc_low[i]); break;
        }
    }
}

void VectorUnit::vadd(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t sum = s16(vs.e[i]) + s16(t.e[i]) + (carry[i] ? 1 : 0);
        acc_low[i] = sum & 0xFFFF;
        vd.e[i] = static_cast<uint16_t>(sat16(sum));
    }
    clear_carry_flags();
}

void VectorUnit::vsub(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t difference = s16(vs.e[i]) - s16(t.e[i]) - (carry[i] ? 1 : 0);
        acc_low[i] = difference & 0xFFFF;
        vd.e[i] = static_cast<uint16_t>(sat16(difference));
    }
    clear_carry_flags();
}

void VectorUnit::vsubc(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t a = vs.e[i];
        const uint16_t b = t.e[i];
        const uint16_t difference = static_cast<uint16_t>(a - b);
        acc_low[i] = difference;
        carry[i] = a < b;
        not_equal[i] = a != b;
        vd.e[i] = difference;
    }
}

void VectorUnit::vge(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t a = s16(vs.e[i]);
        const int32_t b = s16(t.e[i]);
        const bool greater_or_equal = a > b || (a == b && !(carry[i] && not_equal[i]));
        compare[i] = greater_or_equal;
        clip[i] = false;
        const uint16_t result = greater_or_equal ? vs.e[i] : t.e[i];
        acc_low[i] = result;
        vd.e[i] = result;
    }
    clear_carry_flags();
}

void VectorUnit::vcl(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t a = vs.e[i];
        const uint16_t b = t.e[i];
        uint16_t result;
        if (carry[i]) {
            // Clip against the negated operand (set up by a VSUBC/VADDC pair).
            if (!not_equal[i]) {
                const uint32_t sum = uint32_t{a} + b;
                const bool low_zero = (sum & 0xFFFF) == 0;
                const bool carry_out = sum > 0xFFFF;
                compare[i] = extension[i] ? (low_zero || !carry_out) : (low_zero && carry_out);
            }
            result = compare[i] ? static_cast<uint16_t>(-b) : a;
        } else {
            if (!not_equal[i]) {
                clip[i] = a >= b;
            }
            result = clip[i] ? b : a;
        }
        acc_low[i] = result;
        vd.e[i] = result;
    }
    clear_carry_flags();
    extension.fill(false);
}

void VectorUnit::vand(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t result = vs.e[i] & t.e[i];
        acc_low[i] = result;
        vd.e[i] = result;
    }
}

void VectorUnit::vxor(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t result = vs.e[i] ^ t.e[i];
        acc_low[i] = result;
        vd.e[i] = result;
    }
}

} // namespace RSP
