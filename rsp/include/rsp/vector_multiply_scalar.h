/*
 * Each multiply first selects vt's operand. It then forms a 32-bit product per lane from signed or
 * unsigned halfwords and either replaces the split accumulator (the VMUL and VMUD forms) or adds
 * to it (the VMAC and VMAD forms). Last, it writes a 16-bit read-out per lane. F doubles the
 * product, H places it at bit 16, M and N place it at bit 0, and L keeps only its upper 16 bits.
 * The SSE2 header computes the same bits, so a change here needs the same change there.
 */
#pragma once
// Lane-by-lane multiplies of the vector unit (see vector.h).

#include "rsp/vector.h"

namespace RSP {

inline void VectorUnit::vmulf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        // 2st + 0x8000 needs 33 bits; (st + 0x4000) >> 15 is its part above bit 16.
        const int32_t product = detail::s16(vs.e[i]) * detail::s16(t.e[i]);
        // Example: vs = vt = 0x4000 gives product 0x10000000, so high is 0x2000, low is 0x8000 and
        // the read-out is 0x2000. With vs = vt = -32768 the high part is 0x8000, which saturates
        // to 0x7FFF.
        acc_high[i] = (product + 0x4000) >> 15;
        acc_low[i] = static_cast<int32_t>((static_cast<uint32_t>(product) * 2 + 0x8000) & 0xFFFF);
        out.e[i] = detail::clamp_high(acc_high[i]);
    }
    vd = out;
}

inline void VectorUnit::vmacf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const int32_t product = detail::s16(vs.e[i]) * detail::s16(t.e[i]);
        // The product is doubled without VMULF's 0x8000 rounding. The sum is at most 0x1FFFE, so
        // sum >> 16 carries 0 or 1 into the high part.
        const int32_t sum = acc_low[i] + static_cast<int32_t>((static_cast<uint32_t>(product) * 2) & 0xFFFF);
        acc_low[i] = sum & 0xFFFF;
        // The unsigned add wraps at 32 bits, which gives the 48-bit accumulator's wrap without
        // signed overflow.
        acc_high[i] = static_cast<int32_t>(static_cast<uint32_t>(acc_high[i]) +
                                           static_cast<uint32_t>((product >> 15) + (sum >> 16)));
        out.e[i] = detail::clamp_high(acc_high[i]);
    }
    vd = out;
}

inline void VectorUnit::vmudh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        // The product goes to bits 47-16, so the accumulator holds product × 65536 and the low
        // part is cleared.
        acc_high[i] = detail::s16(vs.e[i]) * detail::s16(t.e[i]);
        acc_low[i] = 0;
        out.e[i] = detail::clamp_high(acc_high[i]);
    }
    vd = out;
}

inline void VectorUnit::vmadh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        acc_high[i] = static_cast<int32_t>(static_cast<uint32_t>(acc_high[i]) +
                                           static_cast<uint32_t>(detail::s16(vs.e[i]) * detail::s16(t.e[i])));
        out.e[i] = detail::clamp_high(acc_high[i]);
    }
    vd = out;
}

inline void VectorUnit::vmudm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        // The product spans -2147450880..2147385345, so it fits int32. Its upper half
        // (-32768..32766) always fits 16 bits, so the read-out needs no clamp.
        const int32_t product = detail::s16(vs.e[i]) * int32_t{t.e[i]};
        acc_high[i] = product >> 16;
        acc_low[i] = product & 0xFFFF;
        out.e[i] = static_cast<uint16_t>(acc_high[i]);
    }
    vd = out;
}

inline void VectorUnit::vmadm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        detail::add_product(acc_high[i], acc_low[i], detail::s16(vs.e[i]) * int32_t{t.e[i]});
        out.e[i] = detail::clamp_high(acc_high[i]);
    }
    vd = out;
}

inline void VectorUnit::vmudn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        const int32_t product = int32_t{vs.e[i]} * detail::s16(t.e[i]);
        acc_high[i] = product >> 16;
        acc_low[i] = product & 0xFFFF;
        out.e[i] = static_cast<uint16_t>(acc_low[i]);
    }
    vd = out;
}

inline void VectorUnit::vmadn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        detail::add_product(acc_high[i], acc_low[i], int32_t{vs.e[i]} * detail::s16(t.e[i]));
        // A high part outside -32768..32767 reads out as 0xFFFF above that range and 0 below it,
        // whatever the low part holds.
        out.e[i] = detail::clamp_low(acc_high[i], acc_low[i]);
    }
    vd = out;
}

inline void VectorUnit::vmudl(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const r128 t = vt.select(e);
    r128 out;
    for (unsigned i = 0; i < 8; i++) {
        acc_high[i] = 0;
        // Example: 0xFFFF × 0xFFFF = 0xFFFE0001 keeps 0xFFFE at bit 0; the rest of the accumulator
        // is cleared.
        acc_low[i] = static_cast<int32_t>((uint32_t{vs.e[i]} * t.e[i]) >> 16);
        out.e[i] = static_cast<uint16_t>(acc_low[i]);
    }
    vd = out;
}

} // namespace RSP
