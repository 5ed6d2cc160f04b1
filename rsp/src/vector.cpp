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

int64_t wrap48(int64_t value) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) << 16) >> 16;
}

int16_t s16(uint16_t value) {
    return static_cast<int16_t>(value);
}

uint16_t high_saturated(int64_t acc) {
    return static_cast<uint16_t>(sat16(acc >> 16));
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
    const auto& pattern = shuffle()[selector & 15];
    uint8_t in[16];
    uint8_t out[16];
    std::memcpy(in, e.data(), sizeof(in));
    for (unsigned b = 0; b < 16; b++) {
        out[b] = in[pattern[b]];
    }
    r128 result;
    std::memcpy(result.e.data(), out, sizeof(out));
    return result;
}

r128 r128::broadcast(uint16_t value) {
    r128 result;
    result.e.fill(value);
    return result;
}

void VectorUnit::set_low(unsigned lane, uint16_t value) {
    acc[lane] = (acc[lane] & ~int64_t{0xFFFF}) | value;
}

void VectorUnit::clear_carry_flags() {
    carry.fill(false);
    not_equal.fill(false);
}

void VectorUnit::vmulf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = 2 * int64_t{s16(vs.e[i])} * s16(t.e[i]) + 0x8000;
        vd.e[i] = high_saturated(acc[i]);
    }
}

void VectorUnit::vmacf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = wrap48(acc[i] + 2 * int64_t{s16(vs.e[i])} * s16(t.e[i]));
        vd.e[i] = high_saturated(acc[i]);
    }
}

void VectorUnit::vmudh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = int64_t{s16(vs.e[i])} * s16(t.e[i]) * 65536;
        vd.e[i] = high_saturated(acc[i]);
    }
}

void VectorUnit::vmadh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = wrap48(acc[i] + int64_t{s16(vs.e[i])} * s16(t.e[i]) * 65536);
        vd.e[i] = high_saturated(acc[i]);
    }
}

void VectorUnit::vmudm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = int64_t{s16(vs.e[i])} * t.e[i];
        vd.e[i] = static_cast<uint16_t>(acc[i] >> 16);
    }
}

void VectorUnit::vmadm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = wrap48(acc[i] + int64_t{s16(vs.e[i])} * t.e[i]);
        vd.e[i] = high_saturated(acc[i]);
    }
}

void VectorUnit::vmudn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = int64_t{vs.e[i]} * s16(t.e[i]);
        vd.e[i] = static_cast<uint16_t>(acc[i]);
    }
}

void VectorUnit::vmadn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = wrap48(acc[i] + int64_t{vs.e[i]} * s16(t.e[i]));
        // The low part clamps as an unsigned value once the accumulator has
        // left the signed 32-bit range.
        if (acc[i] < INT32_MIN) {
            vd.e[i] = 0;
        } else if (acc[i] > INT32_MAX) {
            vd.e[i] = 0xFFFF;
        } else {
            vd.e[i] = static_cast<uint16_t>(acc[i]);
        }
    }
}

void VectorUnit::vmudl(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        acc[i] = (int64_t{vs.e[i]} * t.e[i]) >> 16;
        vd.e[i] = static_cast<uint16_t>(acc[i]);
    }
}

void VectorUnit::vsar(r128& vd, AccumulatorPart part) const {
    const int shift = part == AccumulatorPart::High ? 32 : (part == AccumulatorPart::Middle ? 16 : 0);
    for (unsigned i = 0; i < 8; i++) {
        vd.e[i] = static_cast<uint16_t>(acc[i] >> shift);
    }
}

void VectorUnit::vadd(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t sum = s16(vs.e[i]) + s16(t.e[i]) + (carry[i] ? 1 : 0);
        set_low(i, static_cast<uint16_t>(sum));
        vd.e[i] = static_cast<uint16_t>(sat16(sum));
    }
    clear_carry_flags();
}

void VectorUnit::vsub(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int32_t difference = s16(vs.e[i]) - s16(t.e[i]) - (carry[i] ? 1 : 0);
        set_low(i, static_cast<uint16_t>(difference));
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
        set_low(i, difference);
        carry[i] = a < b;
        not_equal[i] = a != b;
        vd.e[i] = difference;
    }
}

void VectorUnit::vge(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const int16_t a = s16(vs.e[i]);
        const int16_t b = s16(t.e[i]);
        const bool greater_or_equal = a > b || (a == b && !(carry[i] && not_equal[i]));
        compare[i] = greater_or_equal;
        clip[i] = false;
        const uint16_t result = greater_or_equal ? vs.e[i] : t.e[i];
        set_low(i, result);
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
        set_low(i, result);
        vd.e[i] = result;
    }
    clear_carry_flags();
    extension.fill(false);
}

void VectorUnit::vand(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t result = vs.e[i] & t.e[i];
        set_low(i, result);
        vd.e[i] = result;
    }
}

void VectorUnit::vxor(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t result = vs.e[i] ^ t.e[i];
        set_low(i, result);
        vd.e[i] = result;
    }
}

} // namespace RSP
