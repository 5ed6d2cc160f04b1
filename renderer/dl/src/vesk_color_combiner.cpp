/*
 * Turns the packed colour combiner words L and H into operand codes, and uses those codes to tell
 * whether a combiner reads a given texture. decodeColorInput and decodeAlphaInput each pull one
 * operand field for one cycle and remap its raw value into a single code space, the same one the
 * text file uses to index its name tables. usesTexture calls them for all four operands of the
 * cycles that the current cycle type runs. It then compares the decoded codes with the texel
 * selectors below.
 */
#include "vesk_dl/vesk_rdp_records.h"

namespace interop {

namespace {

// Colour codes after remapping; they index ColorInputTexts, so 1 is C_TEXEL0, 9 is C_TEXEL0_ALPHA
// and 20 is C_ZERO.
constexpr uint32_t ColorTexel0 = 1;
constexpr uint32_t ColorTexel1 = 2;
constexpr uint32_t ColorTexel0Alpha = 9;
constexpr uint32_t ColorTexel1Alpha = 10;
constexpr uint32_t ColorOne = 19;
constexpr uint32_t ColorZero = 20;
// Alpha codes have their own numbering, in which 8 and 9 are the codes alphaOperand gives for raw
// 6 and raw 7.
constexpr uint32_t AlphaTexel0 = 1;
constexpr uint32_t AlphaTexel1 = 2;
constexpr uint32_t AlphaOne = 8;
constexpr uint32_t AlphaZero = 9;
// Matches no selector.
constexpr uint32_t NoCode = 0xFFFFFFFF;

// Takes count bits starting at shift; count must stay below 32, since 1u << 32 is undefined.
// Example: bits(0xABCD, 4, 4) is 0xC.
uint32_t bits(uint32_t word, uint32_t shift, uint32_t count) { return (word >> shift) & ((1u << count) - 1u); }

// Alpha subtract A, subtract B and add share one mapping.
uint32_t alphaOperand(uint32_t raw) { return raw < 6 ? raw : (raw == 6 ? AlphaOne : AlphaZero); }

} // namespace

// Types 0 to 3 are subtract A, subtract B, multiplier and add; cycle true reads the fields that
// cycleColorText uses for the second cycle. Raw values below 6 keep their value, so only the tail
// of each range is remapped.
uint32_t ColorCombiner::decodeColorInput(uint32_t type, bool cycle) const {
    switch (type) {
    case 0: {
        const uint32_t raw = cycle ? bits(L, 5, 4) : bits(L, 20, 4);
        return raw < 6 ? raw : (raw == 6 ? ColorOne : (raw == 7 ? 16 : ColorZero));
    }
    case 1: {
        const uint32_t raw = cycle ? bits(H, 24, 4) : bits(H, 28, 4);
        return raw < 6 ? raw : (raw == 6 ? 6 : (raw == 7 ? 17 : ColorZero));
    }
    case 2: {
        // The multiplier field is 5 bits wide and moves most raw values up by one: raw 8 becomes 9
        // (ColorTexel0Alpha), raw 15 becomes 18, and 16 to 31 fall to ColorZero.
        const uint32_t raw = cycle ? bits(L, 0, 5) : bits(L, 15, 5);
        if (raw < 6) return raw;
        if (raw == 6) return 7;
        if (raw <= 14) return raw + 1;
        return raw == 15 ? 18 : ColorZero;
    }
    case 3: {
        const uint32_t raw = cycle ? bits(H, 6, 3) : bits(H, 15, 3);
        return raw < 6 ? raw : (raw == 6 ? ColorOne : ColorZero);
    }
    default: return ColorZero;
    }
}

// Subtract A, subtract B and add go through alphaOperand; in the first cycle subtract A comes from
// L, while the rest come from H.
uint32_t ColorCombiner::decodeAlphaInput(uint32_t type, bool cycle) const {
    switch (type) {
    case 0: return alphaOperand(cycle ? bits(H, 21, 3) : bits(L, 12, 3));
    case 1: return alphaOperand(cycle ? bits(H, 3, 3) : bits(H, 12, 3));
    case 2: {
        const uint32_t raw = cycle ? bits(H, 18, 3) : bits(L, 9, 3);
        // The multiplier has its own mapping: raw 0 becomes 6, raw 6 becomes 7 and raw 7 is
        // AlphaZero.
        if (raw == 0) return 6;
        return raw < 6 ? raw : (raw == 6 ? 7 : AlphaZero);
    }
    case 3: return alphaOperand(cycle ? bits(H, 0, 3) : bits(H, 9, 3));
    default: return AlphaZero;
    }
}

bool ColorCombiner::usesTexture(const OtherMode& otherMode, uint32_t index, bool separateTexels) const {
    // True when any of the four operands of one cycle decodes to one of the given codes; unused
    // slots default to NoCode, which no decoded code equals.
    const auto anyColor = [this](bool cycle, uint32_t a, uint32_t b, uint32_t c = NoCode, uint32_t d = NoCode) {
        for (uint32_t type = 0; type < 4; type++) {
            const uint32_t code = decodeColorInput(type, cycle);
            if (code == a || code == b || code == c || code == d) return true;
        }
        return false;
    };
    const auto anyAlpha = [this](bool cycle, uint32_t a, uint32_t b = NoCode) {
        for (uint32_t type = 0; type < 4; type++) {
            const uint32_t code = decodeAlphaInput(type, cycle);
            if (code == a || code == b) return true;
        }
        return false;
    };

    const uint32_t cycleType = otherMode.cycleType();
    if (cycleType == 2) {
        // Copy mode always reads texture 0 and nothing else.
        return index == 0;
    }
    if (cycleType == 3) {
        return false;
    }
    // Without separate texels both texel selectors count as texture 0, so index 1 is never
    // reported in this mode.
    if (cycleType == 0 && !separateTexels) {
        return index == 0 && (anyColor(true, ColorTexel0, ColorTexel1, ColorTexel0Alpha, ColorTexel1Alpha) ||
                              anyAlpha(true, AlphaTexel0, AlphaTexel1));
    }
    const uint32_t texel = index == 1 ? ColorTexel1 : ColorTexel0;
    const uint32_t texelAlpha = index == 1 ? ColorTexel1Alpha : ColorTexel0Alpha;
    const uint32_t alphaTexel = index == 1 ? AlphaTexel1 : AlphaTexel0;
    if (cycleType == 0) {
        return anyColor(true, texel, texelAlpha) || anyAlpha(true, alphaTexel);
    }
    // The remaining cycle types check the first-cycle fields for this texture, then the
    // second-cycle fields for the other texture; for index 1, a second cycle that reads
    // ColorTexel0 also counts.
    if (anyColor(false, texel, texelAlpha) || anyAlpha(false, alphaTexel)) {
        return true;
    }
    // The second cycle of a two-cycle combiner names the textures swapped.
    const uint32_t swapped = index == 1 ? ColorTexel0 : ColorTexel1;
    const uint32_t swappedAlpha = index == 1 ? ColorTexel0Alpha : ColorTexel1Alpha;
    const uint32_t alphaSwapped = index == 1 ? AlphaTexel0 : AlphaTexel1;
    return anyColor(true, swapped, swappedAlpha) || anyAlpha(true, alphaSwapped);
}

} // namespace interop
