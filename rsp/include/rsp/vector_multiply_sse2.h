/*
 * Computes the same multiplies as the scalar lane loops, for all eight lanes at once. vs is loaded
 * as it is and vt goes through selected(). widen() then interleaves the low and high 16-bit
 * product halves into two registers of 32-bit products, lanes 0-3 and lanes 4-7. The accumulator
 * arrays are loaded into an Accumulator with the same split, updated with 32-bit adds and shifts
 * that wrap like the scalar unsigned arithmetic, and stored back. Only after that is vd written.
 * saturated_high, truncate and clamped_low give the three kinds of read-out.
 */
#pragma once
// The multiplies of the vector unit on SSE2 (see vector.h): eight lanes at a
// time, the accumulator's upper parts as two registers of four 32-bit lanes.

#include <emmintrin.h>

#include "rsp/vector.h"

namespace RSP {
namespace sse2 {

// This is an unaligned load; e[0] lands in the lowest 16 bits, which is lane 0 of the 16-bit
// intrinsics.
inline __m128i load(const r128& v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.e.data())); }

inline void store(r128& v, __m128i x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(v.e.data()), x); }

// The selected operand; the same patterns as r128::shuffle().
inline __m128i selected(const r128& v, unsigned e) {
    if (e < 2) {
        return load(v);
    }
    if (e >= 8) {
        return _mm_set1_epi16(static_cast<short>(v.e[e - 8]));
    }
    const __m128i x = load(v);
    switch (e) {
    // Each 2-bit field of the immediate picks a halfword within a group of four. 0xA0 takes
    // 0,0,2,2, so selector 2 yields elements 0,0,2,2,4,4,6,6, and 0xF5 yields 1,1,3,3,5,5,7,7.
    case 2: return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xA0), 0xA0);
    case 3: return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xF5), 0xF5);
    // Selectors 4-7 repeat one element per group of four: 0x00 gives 0,0,0,0,4,4,4,4, and so on up
    // to 0xFF, which gives 3,3,3,3,7,7,7,7.
    case 4: return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x00), 0x00);
    case 5: return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x55), 0x55);
    case 6: return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xAA), 0xAA);
    default: return _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0xFF), 0xFF);
    }
}

// A 32-bit product per lane: lanes 0-3 and 4-7.
struct Wide {
    __m128i low;
    __m128i high;
};

inline Wide widen(__m128i product_low, __m128i product_high) {
    // unpacklo pairs each low halfword of lanes 0-3 with its high halfword, forming little-endian
    // 32-bit products; unpackhi does the same for lanes 4-7.
    return {_mm_unpacklo_epi16(product_low, product_high), _mm_unpackhi_epi16(product_low, product_high)};
}

inline Wide signed_product(__m128i s, __m128i t) { return widen(_mm_mullo_epi16(s, t), _mm_mulhi_epi16(s, t)); }

// s signed, t unsigned: the signed high half plus s where t's top bit is set.
inline Wide signed_unsigned_product(__m128i s, __m128i t) {
    // mulhi_epi16 reads t as t - 65536 when its top bit is set, so s × 65536 is missing from the
    // high half. Adding s, masked by t's sign spread through srai, restores it. Example: s = -1, t
    // = 0xFFFF gives 0xFFFF0001 = -65535.
    const __m128i high = _mm_add_epi16(_mm_mulhi_epi16(s, t), _mm_and_si128(_mm_srai_epi16(t, 15), s));
    return widen(_mm_mullo_epi16(s, t), high);
}

inline __m128i load4(const std::array<int32_t, 8>& a, unsigned half) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a.data() + 4 * half));
}

inline void store4(std::array<int32_t, 8>& a, unsigned half, __m128i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a.data() + 4 * half), x);
}

inline __m128i low16_mask() { return _mm_set1_epi32(0xFFFF); }

// Eight 32-bit lanes to their low 16 bits.
inline __m128i truncate(__m128i low, __m128i high) {
    // Each lane's low 16 bits are sign-extended first, so the signed saturating pack never
    // saturates and acts as a plain truncation.
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16), _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

struct Accumulator {
    __m128i high[2];
    __m128i low[2];
};

inline void add_product(Accumulator& acc, const Wide& p) {
    const __m128i parts[2] = {p.low, p.high};
    for (unsigned h = 0; h < 2; h++) {
        // The low sum is at most 0x1FFFE, so the logical shift below gives its carry, 0 or 1. The
        // arithmetic shift of the product keeps its sign for the high part.
        const __m128i sum = _mm_add_epi32(acc.low[h], _mm_and_si128(parts[h], low16_mask()));
        acc.low[h] = _mm_and_si128(sum, low16_mask());
        acc.high[h] = _mm_add_epi32(acc.high[h], _mm_add_epi32(_mm_srai_epi32(parts[h], 16), _mm_srli_epi32(sum, 16)));
    }
}

// The signed saturating pack clamps each high part to -32768..32767, as clamp_high does.
inline __m128i saturated_high(const Accumulator& acc) { return _mm_packs_epi32(acc.high[0], acc.high[1]); }

// VMADN's read-out: the low part, or 0 / 0xFFFF once the accumulator has left
// the signed 32-bit range.
inline __m128i clamped_low(const Accumulator& acc) {
    __m128i in_range[2];
    for (unsigned h = 0; h < 2; h++) {
        // Sign-extending the low 16 bits reproduces the high part only when it lies in
        // -32768..32767, which yields an all-ones lane for in-range values.
        const __m128i extended = _mm_srai_epi32(_mm_slli_epi32(acc.high[h], 16), 16);
        in_range[h] = _mm_cmpeq_epi32(extended, acc.high[h]);
    }
    // Masks of all ones or zeros pack to 16 bits unchanged.
    const __m128i inside = _mm_packs_epi32(in_range[0], in_range[1]);
    // Out of range, the saturated high part is 0x7FFF or 0x8000. Spreading its sign and inverting
    // it gives 0xFFFF above the range and 0 below.
    const __m128i outside = _mm_xor_si128(_mm_srai_epi16(saturated_high(acc), 15), _mm_set1_epi32(-1));
    return _mm_or_si128(_mm_and_si128(inside, truncate(acc.low[0], acc.low[1])), _mm_andnot_si128(inside, outside));
}

inline Accumulator load_accumulator(const std::array<int32_t, 8>& high, const std::array<int32_t, 8>& low) {
    return {{load4(high, 0), load4(high, 1)}, {load4(low, 0), load4(low, 1)}};
}

inline void store_accumulator(std::array<int32_t, 8>& high, std::array<int32_t, 8>& low, const Accumulator& acc) {
    store4(high, 0, acc.high[0]);
    store4(high, 1, acc.high[1]);
    store4(low, 0, acc.low[0]);
    store4(low, 1, acc.low[1]);
}

} // namespace sse2

inline void VectorUnit::vmulf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_product(sse2::load(vs), sse2::selected(vt, e));
    const __m128i parts[2] = {p.low, p.high};
    sse2::Accumulator acc;
    for (unsigned h = 0; h < 2; h++) {
        // 2st + 0x8000 needs 33 bits; (st + 0x4000) >> 15 is its part above bit 16.
        acc.high[h] = _mm_srai_epi32(_mm_add_epi32(parts[h], _mm_set1_epi32(0x4000)), 15);
        // The doubling may wrap the 32-bit lane, but only the low 16 bits are kept, so the wrap
        // has no effect.
        acc.low[h] =
            _mm_and_si128(_mm_add_epi32(_mm_slli_epi32(parts[h], 1), _mm_set1_epi32(0x8000)), sse2::low16_mask());
    }
    sse2::store_accumulator(acc_high, acc_low, acc);
    sse2::store(vd, sse2::saturated_high(acc));
}

inline void VectorUnit::vmacf(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_product(sse2::load(vs), sse2::selected(vt, e));
    const __m128i parts[2] = {p.low, p.high};
    sse2::Accumulator acc = sse2::load_accumulator(acc_high, acc_low);
    for (unsigned h = 0; h < 2; h++) {
        const __m128i doubled_low = _mm_and_si128(_mm_slli_epi32(parts[h], 1), sse2::low16_mask());
        const __m128i sum = _mm_add_epi32(acc.low[h], doubled_low);
        acc.low[h] = _mm_and_si128(sum, sse2::low16_mask());
        // parts >> 15 is the doubled product's part above bit 16, and the logical shift of sum is
        // its carry, as in the scalar vmacf.
        acc.high[h] = _mm_add_epi32(acc.high[h], _mm_add_epi32(_mm_srai_epi32(parts[h], 15), _mm_srli_epi32(sum, 16)));
    }
    sse2::store_accumulator(acc_high, acc_low, acc);
    sse2::store(vd, sse2::saturated_high(acc));
}

inline void VectorUnit::vmudh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_product(sse2::load(vs), sse2::selected(vt, e));
    // The products go straight into the high parts, which puts them at bit 16, and the low parts
    // are zeroed.
    sse2::Accumulator acc{{p.low, p.high}, {_mm_setzero_si128(), _mm_setzero_si128()}};
    sse2::store_accumulator(acc_high, acc_low, acc);
    sse2::store(vd, sse2::saturated_high(acc));
}

inline void VectorUnit::vmadh(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_product(sse2::load(vs), sse2::selected(vt, e));
    // Only the high parts are loaded and stored; acc_low is left as it was.
    const __m128i high0 = _mm_add_epi32(sse2::load4(acc_high, 0), p.low);
    const __m128i high1 = _mm_add_epi32(sse2::load4(acc_high, 1), p.high);
    sse2::store4(acc_high, 0, high0);
    sse2::store4(acc_high, 1, high1);
    // Packing the new high parts with signed saturation is the clamped read-out.
    sse2::store(vd, _mm_packs_epi32(high0, high1));
}

inline void VectorUnit::vmudm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_unsigned_product(sse2::load(vs), sse2::selected(vt, e));
    // The arithmetic shift gives the product's bits 31-16 as the high part, and the mask gives
    // bits 15-0 as the low part.
    sse2::Accumulator acc{{_mm_srai_epi32(p.low, 16), _mm_srai_epi32(p.high, 16)},
                          {_mm_and_si128(p.low, sse2::low16_mask()), _mm_and_si128(p.high, sse2::low16_mask())}};
    sse2::store_accumulator(acc_high, acc_low, acc);
    // The high part of a signed × unsigned product always fits 16 bits, so truncating matches the
    // scalar read-out.
    sse2::store(vd, sse2::truncate(acc.high[0], acc.high[1]));
}

inline void VectorUnit::vmadm(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_unsigned_product(sse2::load(vs), sse2::selected(vt, e));
    sse2::Accumulator acc = sse2::load_accumulator(acc_high, acc_low);
    sse2::add_product(acc, p);
    sse2::store_accumulator(acc_high, acc_low, acc);
    sse2::store(vd, sse2::saturated_high(acc));
}

inline void VectorUnit::vmudn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    // Unsigned vs times signed vt is the mixed product with the roles swapped.
    const sse2::Wide p = sse2::signed_unsigned_product(sse2::selected(vt, e), sse2::load(vs));
    sse2::Accumulator acc{{_mm_srai_epi32(p.low, 16), _mm_srai_epi32(p.high, 16)},
                          {_mm_and_si128(p.low, sse2::low16_mask()), _mm_and_si128(p.high, sse2::low16_mask())}};
    sse2::store_accumulator(acc_high, acc_low, acc);
    // acc.low holds 0..0xFFFF, and truncate passes those bits through unchanged.
    sse2::store(vd, sse2::truncate(acc.low[0], acc.low[1]));
}

inline void VectorUnit::vmadn(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    const sse2::Wide p = sse2::signed_unsigned_product(sse2::selected(vt, e), sse2::load(vs));
    sse2::Accumulator acc = sse2::load_accumulator(acc_high, acc_low);
    sse2::add_product(acc, p);
    sse2::store_accumulator(acc_high, acc_low, acc);
    sse2::store(vd, sse2::clamped_low(acc));
}

inline void VectorUnit::vmudl(r128& vd, const r128& vs, const r128& vt, unsigned e) {
    // mulhi_epu16 keeps the upper 16 bits of each unsigned product, which is already the read-out.
    const __m128i product = _mm_mulhi_epu16(sse2::load(vs), sse2::selected(vt, e));
    const __m128i zero = _mm_setzero_si128();
    // Unpacking with zero zero-extends each halfword into a 32-bit low part, and the high parts
    // are cleared.
    sse2::Accumulator acc{{zero, zero}, {_mm_unpacklo_epi16(product, zero), _mm_unpackhi_epi16(product, zero)}};
    sse2::store_accumulator(acc_high, acc_low, acc);
    sse2::store(vd, product);
}

} // namespace RSP
