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
    int64_t accumulator(unsigned lane) const {
        return int64_t{acc_high[lane]} * 65536 + acc_low[lane];
    }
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

} // namespace RSP
