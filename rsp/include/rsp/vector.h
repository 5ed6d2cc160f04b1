#pragma once
// The RSP vector unit as the audio microcode uses it: eight 16-bit lanes per
// register, a 48-bit accumulator per lane and the carry, not-equal, compare and
// clip flags. Every operation takes its third operand through an element
// selector (0-1 all elements, 2-3 pairs, 4-7 quads, 8-15 one element broadcast)
// and writes vd after reading vs and vt, so vd may alias either source.

#include <array>
#include <cstdint>

namespace RSP {

struct r128 {
    // Element 0 is the halfword at the lowest DMEM address of a quad load.
    std::array<uint16_t, 8> e{};

    // Byte-shuffle patterns of the sixteen element selectors over the host
    // bytes of `e` (output byte b comes from input byte shuffle()[selector][b]).
    static const std::array<std::array<uint8_t, 16>, 16>& shuffle();

    r128 select(unsigned selector) const;
    static r128 broadcast(uint16_t value);

    bool operator==(const r128&) const = default;
};

enum class AccumulatorPart { High, Middle, Low };

// Saturates a signed value to -32768..32767.
constexpr int16_t sat16(int64_t value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}
constexpr int16_t sat16(int32_t value) {
    return static_cast<int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

class VectorUnit {
public:
    // Per-lane 48-bit accumulator, kept as bits 47-16 (a wrapping 32-bit
    // value, so 48-bit wrap-around comes free) and bits 15-0.
    std::array<int32_t, 8> acc_high{};
    std::array<int32_t, 8> acc_low{}; // 0..0xFFFF
    // Flag registers: carry/borrow and not-equal (VCO), compare and clip
    // (VCC), extension (VCE).
    std::array<bool, 8> carry{};
    std::array<bool, 8> not_equal{};
    std::array<bool, 8> compare{};
    std::array<bool, 8> clip{};
    std::array<bool, 8> extension{};

    // The accumulator of a lane as a signed 48-bit value.
    int64_t accumulator(unsigned lane) const { return int64_t{acc_high[lane]} * 65536 + acc_low[lane]; }
    void set_accumulator(unsigned lane, int64_t value) {
        acc_high[lane] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 16));
        acc_low[lane] = static_cast<int32_t>(value & 0xFFFF);
    }

    // Multiplies.
    void vmulf(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmacf(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmudh(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmadh(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmudm(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmadm(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmudn(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmadn(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vmudl(r128& vd, const r128& vs, const r128& vt, unsigned e);

    // Accumulator read-out.
    void vsar(r128& vd, AccumulatorPart part) const;

    // Adds, compares and logic.
    void vadd(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vsub(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vsubc(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vge(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vcl(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vand(r128& vd, const r128& vs, const r128& vt, unsigned e);
    void vxor(r128& vd, const r128& vs, const r128& vt, unsigned e);

private:
    void clear_carry_flags();
};

// Operations are defined here so that handlers passing constant selectors get
// them inlined and specialised.
namespace detail {

inline int32_t s16(uint16_t value) { return static_cast<int16_t>(value); }

// Adds a 32-bit signed product to the accumulator at bit 0.
inline void add_product(int32_t& high, int32_t& low, int32_t product) {
    const int32_t sum = low + (product & 0xFFFF);
    low = sum & 0xFFFF;
    high = static_cast<int32_t>(static_cast<uint32_t>(high) + static_cast<uint32_t>((product >> 16) + (sum >> 16)));
}

inline uint16_t clamp_high(int32_t high) { return static_cast<uint16_t>(sat16(high)); }

// The low part as VMADN reads it out: clamped once the accumulator has left
// the signed 32-bit range (bits 47-31 not all equal).
inline uint16_t clamp_low(int32_t high, int32_t low) {
    if (high < -32768) {
        return 0;
    }
    if (high > 32767) {
        return 0xFFFF;
    }
    return static_cast<uint16_t>(low);
}

} // namespace detail

inline r128 r128::select(unsigned selector) const {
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

inline r128 r128::broadcast(uint16_t value) {
    r128 result;
    result.e.fill(value);
    return result;
}

inline void VectorUnit::clear_carry_flags() {
    carry.fill(false);
    not_equal.fill(false);
}

inline void VectorUnit::vsar(r128& vd, AccumulatorPart part) const {
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        switch (part) {
        case AccumulatorPart::High: out.e[i] = static_cast<uint16_t>(acc_high[i] >> 16); break;
        case AccumulatorPart::Middle: out.e[i] = static_cast<uint16_t>(acc_high[i]); break;
        case AccumulatorPart::Low: out.e[i] = static_cast<uint16_t>(acc_low[i]); break;
        }
    }
    vd = out;
}

inline void VectorUnit::vadd(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const int32_t sum = detail::s16(vs.e[i]) + detail::s16(t.e[i]) + (carry[i] ? 1 : 0);
        acc_low[i] = sum & 0xFFFF;
        out.e[i] = static_cast<uint16_t>(sat16(sum));
    }
    clear_carry_flags();
    vd = out;
}

inline void VectorUnit::vsub(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const int32_t difference = detail::s16(vs.e[i]) - detail::s16(t.e[i]) - (carry[i] ? 1 : 0);
        acc_low[i] = difference & 0xFFFF;
        out.e[i] = static_cast<uint16_t>(sat16(difference));
    }
    clear_carry_flags();
    vd = out;
}

inline void VectorUnit::vsubc(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t a = vs.e[i];
        const uint16_t b = t.e[i];
        const uint16_t difference = static_cast<uint16_t>(a - b);
        acc_low[i] = difference;
        carry[i] = a < b;
        not_equal[i] = a != b;
        out.e[i] = difference;
    }
    vd = out;
}

inline void VectorUnit::vge(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const int32_t a = detail::s16(vs.e[i]);
        const int32_t b = detail::s16(t.e[i]);
        const bool greater_or_equal = a > b || (a == b && !(carry[i] && not_equal[i]));
        compare[i] = greater_or_equal;
        clip[i] = false;
        const uint16_t result = greater_or_equal ? vs.e[i] : t.e[i];
        acc_low[i] = result;
        out.e[i] = result;
    }
    clear_carry_flags();
    vd = out;
}

inline void VectorUnit::vcl(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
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
        out.e[i] = result;
    }
    clear_carry_flags();
    extension.fill(false);
    vd = out;
}

inline void VectorUnit::vand(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t result = vs.e[i] & t.e[i];
        acc_low[i] = result;
        out.e[i] = result;
    }
    vd = out;
}

inline void VectorUnit::vxor(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const uint16_t result = vs.e[i] ^ t.e[i];
        acc_low[i] = result;
        out.e[i] = result;
    }
    vd = out;
}

} // namespace RSP

// The multiplies: SSE2 (the x86-64 baseline) where the compiler offers it,
// plain lane loops elsewhere. Both give the same results bit for bit.
#if defined(__SSE2__) && !defined(RSP_VECTOR_SCALAR)
#include "rsp/vector_multiply_sse2.h"
#else
#include "rsp/vector_multiply_scalar.h"
#endif
