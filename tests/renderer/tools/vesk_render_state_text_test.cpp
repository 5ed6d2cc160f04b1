// The debugger's render-state texts, exactly: other modes, the blender
// analysis with its edge cases, geometry modes and the format names.

#include <gtest/gtest.h>

#include "vesk_tools/vesk_render_state_text.h"

namespace Vesk {
namespace {

// Flattens a description so it can be compared exactly: two spaces per indent level, then the
// text, then "|" and the value only when a value is present. For example, indent 1 with text "P:
// CC_OR_BLENDER" gives "  P: CC_OR_BLENDER\n".
std::string join(const Description& lines) {
    std::string text;
    for (const DescriptionLine& line : lines) {
        text += std::string(line.indent * 2u, ' ') + line.text + (line.value.empty() ? "" : "|" + line.value) + "\n";
    }
    return text;
}

// Other-mode low bits of the blender fields: cycle 0 then cycle 1, P A M B.
uint32_t blender(uint32_t p0, uint32_t a0, uint32_t m0, uint32_t b0, uint32_t p1, uint32_t a1, uint32_t m1,
                 uint32_t b1) {
    // In each pair, cycle 0's field sits two bits above cycle 1's: P at 30 and 28, A at 26 and 24,
    // M at 22 and 20, B at 18 and 16. For example, blender(0, 0, 1, 0, 0, 0, 1, 0) sets only bits
    // 22 and 20, which gives 0x00500000.
    return (p0 << 30) | (a0 << 26) | (m0 << 22) | (b0 << 18) | (p1 << 28) | (a1 << 24) | (m1 << 20) | (b1 << 16);
}

constexpr uint32_t ForceBlender = 1u << 14;
// Cycle types sit in bits 20 and 21 of the high word, which is passed as the second argument; 3u
// << 20 is the fill type used below.
constexpr uint32_t OneCycle = 0u << 20;
constexpr uint32_t TwoCycle = 1u << 20;
constexpr uint32_t Copy = 2u << 20;

TEST(RenderStateText, OtherModeLowLinesInOrderWithTheBlender) {
    // Alpha compare threshold, anti-aliasing, Z from the primitive, compare and
    // update, colour on coverage, wrap destination, translucent Z, coverage x
    // alpha, in one-cycle mode.
    const uint32_t l = 1u | (1u << 3) | (1u << 2) | (1u << 4) | (1u << 5) | (1u << 7) | (1u << 8) | (2u << 10) |
                       (1u << 12) | blender(0, 0, 1, 0, 0, 0, 1, 0);
    // The mode flags come first, then the blender summary and one block per cycle. In one-cycle
    // mode no cycle is computed and the simple path holds, so the blocks carry no flag lines and
    // no division, though cycle 1 is still listed.
    EXPECT_EQ(join(otherModeLowDescription(l, OneCycle)),
              "Alpha compare: G_AC_THRESHOLD\n"
              "Coverage destination: CVG_DST_WRAP\n"
              "Coverage multiply alpha: 1\n"
              "Alpha coverage select: 0\n"
              "Color on coverage: 1\n"
              "Anti-aliasing enabled: 1\n"
              "Z source: G_ZS_PRIM\n"
              "Z compare: 1\n"
              "Z update: 1\n"
              "Z mode: ZMODE_XLU\n"
              "Force blender: 0\n"
              "Blender cycles used: 1\n"
              "Blender cycles computed: 0\n"
              "Blender simple emulation: 1\n"
              "Cycle #0:\n"
              "  P: CC_OR_BLENDER\n"
              "  M: FRAMEBUFFER_COLOR\n"
              "  A: CC_ALPHA\n"
              "  B: ONE_MINUS_A\n"
              "  Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)\n"
              "Cycle #1:\n"
              "  P: CC_OR_BLENDER\n"
              "  M: FRAMEBUFFER_COLOR\n"
              "  A: CC_ALPHA\n"
              "  B: ONE_MINUS_A\n"
              "  Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)\n");
    const char* alphaCompare[] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    const char* zMode[] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    const char* destination[] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    // Writes the same value into bits 0-1, 8-9 and 10-11, so one loop checks three decoders at
    // their fixed line indices 0, 1 and 9. For v = 3 the input is 0xF03, and an alpha compare
    // value of 2 reads UNKNOWN.
    for (uint32_t v = 0; v < 4; v++) {
        const Description lines = otherModeLowDescription(v | (v << 10) | (v << 8), OneCycle);
        EXPECT_EQ(lines[0].text, std::string("Alpha compare: ") + alphaCompare[v]);
        EXPECT_EQ(lines[1].text, std::string("Coverage destination: ") + destination[v]);
        EXPECT_EQ(lines[9].text, std::string("Z mode: ") + zMode[v]);
    }
    // With every bit clear, the Z source line at index 6 names the pixel source.
    EXPECT_EQ(otherModeLowDescription(0, OneCycle)[6].text, "Z source: G_ZS_PIXEL");
}

TEST(RenderStateText, TwoCyclesWithForceBlenderApproximateTheFirstForm) {
    const uint32_t l = ForceBlender | blender(0, 0, 1, 0, 0, 0, 1, 0);
    // Guards the helper's packing, so both cycles below are P=0, A=0, M=1, B=0.
    EXPECT_EQ(l & 0xFFFF0000u, 0x00500000u);
    // Forcing the blender in two-cycle mode computes both cycles, drops the simple path, adds the
    // approximation line and gives each block three flag lines. Only cycle 1's colour line gets
    // the division as its value, which is why the joined text contains "|".
    EXPECT_EQ(join(blenderDescription(l, TwoCycle)),
              "Blender cycles used: 2\n"
              "Blender cycles computed: 2\n"
              "Blender simple emulation: 0\n"
              "Blender approximation: 1\n"
              "Cycle #0:\n"
              "  P: CC_OR_BLENDER\n"
              "  M: FRAMEBUFFER_COLOR\n"
              "  A: CC_ALPHA\n"
              "  B: ONE_MINUS_A\n"
              "  Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)\n"
              "  Passthrough: 0\n"
              "  Numerator can overflow: 0\n"
              "  Uses framebuffer color: 1\n"
              "Cycle #1:\n"
              "  P: CC_OR_BLENDER\n"
              "  M: FRAMEBUFFER_COLOR\n"
              "  A: CC_ALPHA\n"
              "  B: ONE_MINUS_A\n"
              "  Color = (CC_OR_BLENDER * CC_ALPHA + FRAMEBUFFER_COLOR * ONE_MINUS_A)| / (CC_ALPHA + ONE_MINUS_A)\n"
              "  Passthrough: 0\n"
              "  Numerator can overflow: 0\n"
              "  Uses framebuffer color: 1\n");
}

TEST(RenderStateText, BlenderAnalysisEdgeCases) {
    struct Case {
        const char* name;
        uint32_t l;
        uint32_t h;
        int32_t used;
        int32_t computed;
        bool simple;
        int32_t approximation;
    };
    // Each case lists the expected cycles used, cycles computed, simple-emulation flag and
    // approximation form; copy and fill use no cycles at all.
    const Case cases[] = {
        {"one cycle", blender(1, 0, 0, 1, 1, 0, 0, 1), OneCycle, 1, 0, true, 0},
        {"two cycles", blender(2, 0, 1, 0, 1, 0, 0, 1), TwoCycle, 2, 1, true, 0},
        {"copy", ForceBlender | blender(1, 0, 0, 1, 1, 0, 0, 1), Copy, 0, 0, true, 0},
        {"fill", ForceBlender, 3u << 20, 0, 0, true, 0},
        // One forced cycle that overflows and reads the framebuffer.
        {"one forced cycle", ForceBlender | blender(1, 0, 2, 1, 0, 0, 0, 0), OneCycle, 1, 1, false, 0},
        // A fields and cycle 0's P free, cycle 0's P not the framebuffer.
        {"second form", ForceBlender | blender(2, 1, 1, 0, 0, 2, 1, 0), TwoCycle, 2, 2, false, 2},
        // Cycle 0's B leaves the second form's bits: no approximation.
        {"no form", ForceBlender | blender(2, 0, 1, 1, 0, 0, 1, 0), TwoCycle, 2, 2, false, 0},
        // A passthrough first cycle keeps the simple path.
        {"passthrough", ForceBlender | blender(1, 3, 1, 0, 0, 0, 0, 0), TwoCycle, 2, 2, true, 0},
    };
    // Each failure carries the case name, so a wrong row can be told apart from the others.
    for (const Case& c : cases) {
        const BlenderAnalysis analysis = analyzeBlender(c.l, c.h);
        EXPECT_EQ(analysis.cyclesUsed, c.used) << c.name;
        EXPECT_EQ(analysis.cyclesComputed, c.computed) << c.name;
        EXPECT_EQ(analysis.simpleEmulation, c.simple) << c.name;
        EXPECT_EQ(analysis.approximation, c.approximation) << c.name;
    }

    // Two cycles without force: the division follows cycle 0 only, and no
    // block shows flags while the simple path holds.
    const Description lines = blenderDescription(blender(2, 0, 1, 0, 1, 0, 0, 1), TwoCycle);
    // Counts the lines that carry a value; only the division is expected to use the value field.
    int divisions = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (!lines[i].value.empty()) {
            divisions++;
            EXPECT_EQ(lines[i].value, " / (CC_ALPHA + ONE_MINUS_A)");
            // An index below 10 keeps the single division in the leading part of the description,
            // ahead of cycle 1's block.
            EXPECT_LT(i, size_t(10));
        }
        // Description text carries no indentation, so a prefix match at position 0 finds a flag
        // line in any block.
        EXPECT_EQ(lines[i].text.rfind("Passthrough", 0), std::string::npos);
    }
    EXPECT_EQ(divisions, 1);
    // With no computed cycle no block divides.
    for (const DescriptionLine& line : blenderDescription(0, Copy)) {
        EXPECT_TRUE(line.value.empty());
    }
}

TEST(RenderStateText, OtherModeHighNamesEachField) {
    const uint32_t h = (1u << 20) | (2u << 12) | (3u << 17) | (3u << 14) | (1u << 4) | (2u << 6) | (1u << 8) |
                       (1u << 16) | (1u << 19);
    // The cycle type, filtering, detail, lookup-table and dither fields carry their names as the
    // value, after "|", while key, LOD and perspective stay in the text. Here 2u << 12 names
    // bilinear filtering and 3u << 14 the IA16 lookup table.
    EXPECT_EQ(join(otherModeHighDescription(h)),
              "Cycle type:|G_CYC_2CYCLE\n"
              "Texture filtering:|G_TF_BILERP\n"
              "Texture detail:|G_TD_SHARPEN | G_TD_DETAIL\n"
              "Texture LUT:|G_TT_IA16\n"
              "Alpha Dither:|G_AD_NOTPATTERN\n"
              "RGB Dither:|G_CD_NOISE\n"
              "Combiner key: G_CK_KEY\n"
              "Texture LOD: G_TL_LOD\n"
              "Texture perspective: G_TP_PERSP\n");
    // Value 1 in the filtering and lookup-table fields has no name and reads Unknown; 3 in the
    // cycle field is fill, and both dither fields at 3 read disabled.
    EXPECT_EQ(join(otherModeHighDescription((1u << 12) | (1u << 14) | (3u << 20) | (3u << 4) | (3u << 6))),
              "Cycle type:|G_CYC_FILL\n"
              "Texture filtering:|Unknown\n"
              "Texture detail:|G_TD_CLAMP\n"
              "Texture LUT:|Unknown\n"
              "Alpha Dither:|G_AD_DISABLE\n"
              "RGB Dither:|G_CD_DISABLE\n"
              "Combiner key: G_CK_NONE\n"
              "Texture LOD: G_TL_TILE\n"
              "Texture perspective: G_TP_NONE\n");
}

TEST(RenderStateText, GeometryModeReadsTheCallsMasks) {
    // The cull mask 0x3000 comes from the call, so the cull line prints g & 0x3000 in decimal,
    // 12288, and the smooth line reads bit 9 through the second mask.
    const uint32_t g = (1u << 17) | (1u << 16) | (1u << 2) | 0x3000u | (1u << 9);
    EXPECT_EQ(join(geometryModeDescription(g, 0x3000u, 1u << 9)),
              "Lighting: 1\n"
              "Point lighting: 0\n"
              "Texture gen: 0\n"
              "Texture gen linear: 0\n"
              "Fog: 1\n"
              "Cull flags: 12288\n"
              "Shading: 1\n"
              "Shading smooth: 1\n");
    // Masks that match no set bit give cull flags 0 and smooth 0, even though other bits are set.
    EXPECT_EQ(join(geometryModeDescription((1u << 22) | (1u << 18) | (1u << 19), 0x600u, 0x200000u)),
              "Lighting: 0\n"
              "Point lighting: 1\n"
              "Texture gen: 1\n"
              "Texture gen linear: 1\n"
              "Fog: 0\n"
              "Cull flags: 0\n"
              "Shading: 0\n"
              "Shading smooth: 0\n");
}

TEST(RenderStateText, FormatSizeAndAddressingNames) {
    const char* formats[] = {"G_IM_FMT_RGBA", "Unknown (1)", "G_IM_FMT_CI", "G_IM_FMT_IA",
                             "G_IM_FMT_I",    "Unknown (5)", "Unknown (7)"};
    // Values 1, 5 and 7 have no format name and read "Unknown (n)" with their number.
    const uint32_t formatValues[] = {0, 1, 2, 3, 4, 5, 7};
    for (size_t i = 0; i < 7; i++) {
        EXPECT_EQ(imageFormatName(formatValues[i]), formats[i]);
    }
    const char* sizes[] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b", "Unknown (4)"};
    const char* addressing[] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP", "Unknown (4)"};
    // Value 4 is past both tables and reads "Unknown (4)"; addressing value 3 joins mirror and
    // clamp.
    for (uint32_t v = 0; v < 5; v++) {
        EXPECT_EQ(pixelSizeName(v), sizes[v]);
        EXPECT_EQ(textureAddressingName(v), addressing[v]);
    }
}

} // namespace
} // namespace Vesk
