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
    // Per-lane accumulator, a signed 48-bit value kept sign-extended.
    std::array<int64_t, 8> acc{};
    // Flag registers: carry/borrow and not-equal (VCO), compare and clip
    // (VCC), extension (VCE).
    std::array<bool, 8> carry{};
    std::array<bool, 8> not_equal{};
    std::array<bool, 8> compare{};
    std::array<bool, 8> clip{};
    std::array<bool, 8> extension{};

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
    void set_low(unsigned lane, uint16_t value);
    void clear_carry_flags();
};

} // namespace RSP
