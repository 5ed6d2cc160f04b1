// The colour combiner's formulas as the developer tools show them.

#include <string>

#include "vesk_dl/vesk_rdp_records.h"

namespace interop {

namespace {

// Indexed by the codes decodeColorInput returns, 0 to 20, so ColorZero is the last entry.
constexpr const char* ColorInputTexts[] = {
    "C_COMBINED",        "C_TEXEL0",      "C_TEXEL1",      "C_PRIMITIVE",      "C_SHADE",
    "C_ENVIRONMENT",     "C_KEY_CENTER",  "C_KEY_SCALE",   "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA",
    "C_TEXEL1_ALPHA",    "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA", "C_ENV_ALPHA",  "C_LOD_FRACTION",
    "C_PRIM_LOD_FRAC",   "C_NOISE",       "C_K4",          "C_K5",             "C_ONE",
    "C_ZERO",
};

// Alpha subtract A, subtract B and add read their 3-bit fields one way, the
// multiplier another.
constexpr const char* AlphaOperandTexts[] = {
    "A_COMBINED", "A_TEXEL0", "A_TEXEL1", "A_PRIMITIVE", "A_SHADE", "A_ENVIRONMENT", "A_ONE", "A_ZERO",
};
// Indexed directly by the raw 3-bit multiplier field, so raw 0 reads A_LOD_FRACTION and raw 6
// reads A_PRIM_LOD_FRAC.
constexpr const char* AlphaMultiplierTexts[] = {
    "A_LOD_FRACTION", "A_TEXEL0", "A_TEXEL1", "A_PRIMITIVE", "A_SHADE", "A_ENVIRONMENT", "A_PRIM_LOD_FRAC", "A_ZERO",
};

uint32_t bits(uint32_t word, uint32_t shift, uint32_t count) { return (word >> shift) & ((1u << count) - 1u); }

// Appends the raw field in brackets: operand("C_TEXEL0", 1) gives C_TEXEL0(1).
std::string operand(const char* name, uint32_t raw) { return std::string(name) + "(" + std::to_string(raw) + ")"; }

// Writes the combiner sum in the form (A - B) * C + D.
std::string formula(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    return "(" + a + " - " + b + ") * " + c + " + " + d;
}

} // namespace

const char* ColorCombiner::colorInputText(ColorInput input) const {
    const auto index = uint32_t(input);
    // Codes past the table give C_UNKNOWN; decodeColorInput never returns more than 20, so this
    // only guards other callers.
    return index < sizeof(ColorInputTexts) / sizeof(ColorInputTexts[0]) ? ColorInputTexts[index] : "C_UNKNOWN";
}

std::string ColorCombiner::cycleColorText(uint8_t cycle) const {
    const bool second = cycle != 0;
    // These are the same fields decodeColorInput reads, taken again so the raw value shows beside
    // its name, and the two must change together. Example: first-cycle subtract A with raw 7
    // decodes to 16 and prints as C_NOISE(7).
    const uint32_t raw[4] = {
        second ? bits(L, 5, 4) : bits(L, 20, 4),
        second ? bits(H, 24, 4) : bits(H, 28, 4),
        second ? bits(L, 0, 5) : bits(L, 15, 5),
        second ? bits(H, 6, 3) : bits(H, 15, 3),
    };
    std::string texts[4];
    for (uint32_t type = 0; type < 4; type++) {
        texts[type] = operand(colorInputText(ColorInput(decodeColorInput(type, second))), raw[type]);
    }
    return formula(texts[0], texts[1], texts[2], texts[3]);
}

std::string ColorCombiner::cycleAlphaText(uint8_t cycle) const {
    const bool second = cycle != 0;
    // Alpha names come straight from the raw values, without decodeAlphaInput; each field is 3
    // bits, so indexes 0 to 7 stay inside both tables.
    const uint32_t a = second ? bits(H, 21, 3) : bits(L, 12, 3);
    const uint32_t b = second ? bits(H, 3, 3) : bits(H, 12, 3);
    const uint32_t c = second ? bits(H, 18, 3) : bits(L, 9, 3);
    const uint32_t d = second ? bits(H, 0, 3) : bits(H, 9, 3);
    return formula(operand(AlphaOperandTexts[a], a), operand(AlphaOperandTexts[b], b),
                   operand(AlphaMultiplierTexts[c], c), operand(AlphaOperandTexts[d], d));
}

} // namespace interop
