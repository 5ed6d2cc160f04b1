// The combiner formulas the developer tools show, from combiners packed field
// by field at the set-combine command's bit positions.

#include <gtest/gtest.h>

#include <string>

#include "vesk_dl/vesk_rdp_records.h"

namespace {

using interop::ColorCombiner;

// Raw operand fields of one cycle: colour A, B, C, D then alpha A, B, C, D.
struct CycleFields {
    // Colour operands in A, B, C, D order, then alpha in the same order.
    uint32_t color[4];
    uint32_t alpha[4];
};

// Writes `value` into `count` bits at `shift`, clearing the old bits first. Bits above `count` are
// dropped: count 3 and value 9 store 1.
void put(uint32_t& word, uint32_t shift, uint32_t count, uint32_t value) {
    const uint32_t mask = ((1u << count) - 1u) << shift;
    word = (word & ~mask) | ((value << shift) & mask);
}

// The first cycle's fields go into L and H at one set of positions, the second cycle's at another.
// Colour A and B take 4 bits, C takes 5, D takes 3, and every alpha field takes 3.
ColorCombiner pack(const CycleFields& first, const CycleFields& second) {
    ColorCombiner cc;
    put(cc.L, 20, 4, first.color[0]);
    put(cc.H, 28, 4, first.color[1]);
    put(cc.L, 15, 5, first.color[2]);
    put(cc.H, 15, 3, first.color[3]);
    put(cc.L, 12, 3, first.alpha[0]);
    put(cc.H, 12, 3, first.alpha[1]);
    put(cc.L, 9, 3, first.alpha[2]);
    put(cc.H, 9, 3, first.alpha[3]);
    put(cc.L, 5, 4, second.color[0]);
    put(cc.H, 24, 4, second.color[1]);
    put(cc.L, 0, 5, second.color[2]);
    put(cc.H, 6, 3, second.color[3]);
    put(cc.H, 21, 3, second.alpha[0]);
    put(cc.H, 3, 3, second.alpha[1]);
    put(cc.H, 18, 3, second.alpha[2]);
    put(cc.H, 0, 3, second.alpha[3]);
    return cc;
}

TEST(ColorCombinerText, FormulasNameEachOperandWithItsRawField) {
    struct Case {
        CycleFields fields;
        const char* color;
        const char* alpha;
    };
    const Case cases[] = {
        {{{1, 15, 4, 7}, {1, 7, 4, 7}},
         "(C_TEXEL0(1) - C_ZERO(15)) * C_SHADE(4) + C_ZERO(7)",
         "(A_TEXEL0(1) - A_ZERO(7)) * A_SHADE(4) + A_ZERO(7)"},
        // A above 7 is zero, C of 16 and more is zero, B's 7 is K4.
        {{{9, 7, 20, 6}, {0, 6, 0, 5}},
         "(C_ZERO(9) - C_K4(7)) * C_ZERO(20) + C_ONE(6)",
         "(A_COMBINED(0) - A_ONE(6)) * A_LOD_FRACTION(0) + A_ENVIRONMENT(5)"},
        {{{6, 6, 6, 0}, {3, 2, 6, 1}},
         "(C_ONE(6) - C_KEY_CENTER(6)) * C_KEY_SCALE(6) + C_COMBINED(0)",
         "(A_PRIMITIVE(3) - A_TEXEL1(2)) * A_PRIM_LOD_FRAC(6) + A_TEXEL0(1)"},
        {{{7, 12, 15, 5}, {4, 0, 7, 2}},
         "(C_NOISE(7) - C_ZERO(12)) * C_K5(15) + C_ENVIRONMENT(5)",
         "(A_SHADE(4) - A_COMBINED(0)) * A_ZERO(7) + A_TEXEL1(2)"},
        {{{2, 3, 14, 4}, {5, 5, 5, 6}},
         "(C_TEXEL1(2) - C_PRIMITIVE(3)) * C_PRIM_LOD_FRAC(14) + C_SHADE(4)",
         "(A_ENVIRONMENT(5) - A_ENVIRONMENT(5)) * A_ENVIRONMENT(5) + A_ONE(6)"},
        {{{0, 5, 8, 3}, {7, 3, 1, 0}},
         "(C_COMBINED(0) - C_ENVIRONMENT(5)) * C_TEXEL0_ALPHA(8) + C_PRIMITIVE(3)",
         "(A_ZERO(7) - A_PRIMITIVE(3)) * A_TEXEL0(1) + A_COMBINED(0)"},
    };
    // The unused cycle is filled with 3s, so reading the wrong cycle would give a different
    // formula.
    const CycleFields other = {{3, 3, 3, 3}, {3, 3, 3, 3}};
    for (const Case& c : cases) {
        // The same fields read the same from either cycle's positions.
        const ColorCombiner first = pack(c.fields, other);
        const ColorCombiner second = pack(other, c.fields);
        EXPECT_EQ(first.cycleColorText(0), c.color);
        EXPECT_EQ(first.cycleAlphaText(0), c.alpha);
        EXPECT_EQ(second.cycleColorText(1), c.color);
        EXPECT_EQ(second.cycleAlphaText(1), c.alpha);
        // An index of 7 reads the same cycle as 1.
        EXPECT_EQ(second.cycleColorText(7), c.color);
    }
}

TEST(ColorCombinerText, ColorInputTextsCoverTheEnumerationOnly) {
    const ColorCombiner cc;
    const char* expected[] = {
        "C_COMBINED",     "C_TEXEL0",      "C_TEXEL1",      "C_PRIMITIVE",       "C_SHADE",      "C_ENVIRONMENT",
        "C_KEY_CENTER",   "C_KEY_SCALE",   "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA",
        "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA", "C_ENV_ALPHA", "C_LOD_FRACTION",   "C_PRIM_LOD_FRAC", "C_NOISE",
        "C_K4",           "C_K5",          "C_ONE",         "C_ZERO",
    };
    // The enumeration has 21 inputs. The first value past it names itself C_UNKNOWN.
    for (uint32_t i = 0; i < 21; i++) {
        EXPECT_STREQ(cc.colorInputText(ColorCombiner::ColorInput(i)), expected[i]);
    }
    EXPECT_STREQ(cc.colorInputText(ColorCombiner::ColorInput(21)), "C_UNKNOWN");
}

TEST(ColorCombinerText, ColorCFieldsMapThroughTheirOwnTable) {
    const char* expected[] = {"C_COMBINED", "C_TEXEL0", "C_TEXEL1", "C_PRIMITIVE", "C_SHADE", "C_ENVIRONMENT",
                              "C_KEY_SCALE", "C_COMBINED_ALPHA", "C_TEXEL0_ALPHA", "C_TEXEL1_ALPHA",
                              "C_PRIMITIVE_ALPHA", "C_SHADE_ALPHA", "C_ENV_ALPHA", "C_LOD_FRACTION",
                              "C_PRIM_LOD_FRAC", "C_K5"};
    // C has 5 bits. Raw values 0 to 15 go through a table that differs from the enumeration, so
    // raw 6 reads C_KEY_SCALE where input 6 is C_KEY_CENTER. Raw values 16 to 31 all read C_ZERO.
    for (uint32_t raw = 0; raw < 32; raw++) {
        const ColorCombiner cc = pack({{0, 0, raw, 0}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 0, 0, 0}});
        const std::string name = raw < 16 ? expected[raw] : "C_ZERO";
        EXPECT_EQ(cc.cycleColorText(0),
                  "(C_COMBINED(0) - C_COMBINED(0)) * " + name + "(" + std::to_string(raw) + ") + C_COMBINED(0)");
    }
}

} // namespace
