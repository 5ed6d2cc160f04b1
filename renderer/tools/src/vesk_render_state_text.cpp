/*
 * Turns render-state words into readable text lines: the low and high other-mode words, the
 * geometry mode, and single image-format, pixel-size and addressing values. Each field is a small
 * bit range pulled out with bits and looked up in a name table by its value; named and
 * imageFormatName print out-of-range values as Unknown. analyzeBlender reads the blender fields of
 * the low word, together with the cycle type from the high word, into a BlenderAnalysis.
 * blenderDescription prints that analysis, and otherModeLowDescription appends those lines after
 * its own fields.
 */
#include "vesk_tools/vesk_render_state_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace Vesk {

namespace {

// Extracts count bits starting at shift; for example, with shift 20 and count 2, the word
// 0x00100000 gives 1. count must stay below 32, and every caller here uses 1 or 2.
uint32_t bits(uint32_t word, uint32_t shift, uint32_t count) { return (word >> shift) & ((1u << count) - 1u); }

// The attribute lets GCC and Clang check the arguments against the format string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts output longer than 255 characters and still terminates the buffer.
std::string format(const char* fmt, ...) {
    char text[256];
    va_list args;
    va_start(args, fmt);
    vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    return text;
}

// count is the table size; for example, value 5 with 4 names gives "Unknown (5)".
std::string named(const char* const* names, uint32_t count, uint32_t value) {
    return value < count ? std::string(names[value]) : format("Unknown (%d)", int32_t(value));
}

constexpr const char* BlenderColorInputs[] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
constexpr const char* BlenderAlphaInputs[] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
constexpr const char* BlenderAlphaComplements[] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};

// A 2-bit field of the high word; its four possible values index names directly, so no bounds
// check is needed.
struct HighField {
    const char* label;
    uint32_t shift;
    const char* names[4];
};

constexpr HighField HighFields[] = {
    {"Cycle type:", 20, {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"}},
    {"Texture filtering:", 12, {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"}},
    {"Texture detail:", 17, {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL", "G_TD_SHARPEN | G_TD_DETAIL"}},
    {"Texture LUT:", 14, {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"}},
    {"Alpha Dither:", 4, {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"}},
    {"RGB Dither:", 6, {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"}},
};

} // namespace

BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH) {
    BlenderAnalysis analysis;
    // Cycle type 0 uses one blender cycle, type 1 uses two, and the other two types use none.
    const uint32_t cycleType = bits(otherModeH, 20, 2);
    analysis.cyclesUsed = cycleType == 1 ? 2 : (cycleType == 0 ? 1 : 0);
    const bool forceBlender = bits(otherModeL, 14, 1) != 0;
    // Without force blender, the last used cycle is not computed. Two used cycles give one
    // computed and one gives zero; the max keeps zero used cycles at zero.
    analysis.cyclesComputed = forceBlender ? analysis.cyclesUsed : std::max(analysis.cyclesUsed - 1, 0);
    for (int32_t i = 0; i < 2; i++) {
        BlenderAnalysis::Cycle& cycle = analysis.cycles[i];
        // The first cycle's selectors sit two bits above the second's: P is at bits 30-31 against
        // 28-29, down to B at 18-19 against 16-17.
        const uint32_t shift = i == 0 ? 2u : 0u;
        cycle.p = bits(otherModeL, 28 + shift, 2);
        cycle.a = bits(otherModeL, 24 + shift, 2);
        cycle.m = bits(otherModeL, 20 + shift, 2);
        cycle.b = bits(otherModeL, 16 + shift, 2);
        // Flags are set only for computed cycles; an uncomputed cycle's flags are left as the
        // analysis was constructed.
        if (i < analysis.cyclesComputed) {
            // A cycle passes through when B is index 0 (ONE_MINUS_A) and P equals M, or when A or
            // B is index 3, which the tables above name ZERO.
            cycle.passthrough = (cycle.b == 0 && cycle.p == cycle.m) || cycle.a == 3 || cycle.b == 3;
            cycle.numeratorCanOverflow = !cycle.passthrough && cycle.b != 0;
            cycle.usesFramebufferColor = cycle.p == 1 || cycle.m == 1;
        }
    }
    const BlenderAnalysis::Cycle& first = analysis.cycles[0];
    const BlenderAnalysis::Cycle& second = analysis.cycles[1];
    // With one computed cycle, emulation is simple unless that cycle can overflow and reads the
    // framebuffer. With two, emulation is also not simple when the first cycle reads the
    // framebuffer without passing through. With zero computed cycles it is always simple.
    switch (analysis.cyclesComputed) {
    case 1: analysis.simpleEmulation = !(first.numeratorCanOverflow && first.usesFramebufferColor); break;
    case 2:
        analysis.simpleEmulation = (first.passthrough || !first.usesFramebufferColor) &&
                                   !(second.numeratorCanOverflow && second.usesFramebufferColor);
        break;
    default: analysis.simpleEmulation = true; break;
    }
    if (analysis.cyclesComputed == 2 && !analysis.simpleEmulation) {
        // An approximation is chosen only for two computed cycles that are not simple, by matching
        // fixed patterns of the selector bits. If neither pattern matches, approximation is not
        // set here.
        if (first.p == 0 && (otherModeL & 0x3FFF0000u) == 0x00500000u) {
            analysis.approximation = 1;
        } else if (first.p != 1 && (otherModeL & 0x30FF0000u) == 0x00500000u) {
            analysis.approximation = 2;
        }
    }
    return analysis;
}

Description blenderDescription(uint32_t otherModeL, uint32_t otherModeH) {
    const BlenderAnalysis analysis = analyzeBlender(otherModeL, otherModeH);
    Description lines = {
        {format("Blender cycles used: %d", analysis.cyclesUsed)},
        {format("Blender cycles computed: %d", analysis.cyclesComputed)},
        {format("Blender simple emulation: %d", analysis.simpleEmulation ? 1 : 0)},
    };
    if (!analysis.simpleEmulation) {
        lines.push_back({format("Blender approximation: %d", analysis.approximation)});
    }
    for (int32_t i = 0; i < 2; i++) {
        const BlenderAnalysis::Cycle& cycle = analysis.cycles[i];
        // The selectors are 2-bit values, so they always index inside the 4-entry tables.
        const char* p = BlenderColorInputs[cycle.p];
        const char* m = BlenderColorInputs[cycle.m];
        const char* a = BlenderAlphaInputs[cycle.a];
        const char* b = BlenderAlphaComplements[cycle.b];
        lines.push_back({format("Cycle #%d:", i)});
        lines.push_back({format("P: %s", p), "", 1});
        lines.push_back({format("M: %s", m), "", 1});
        lines.push_back({format("A: %s", a), "", 1});
        lines.push_back({format("B: %s", b), "", 1});
        DescriptionLine color = {format("Color = (%s * %s + %s * %s)", p, a, m, b), "", 1};
        // Only the last computed cycle gets the divisor text. For example, cyclesComputed 1 adds
        // it to cycle #0 only, and with zero computed cycles no line gets it.
        if (i == analysis.cyclesComputed - 1) {
            color.value = format(" / (%s + %s)", a, b);
        }
        lines.push_back(color);
        // Per-cycle flags are listed only when emulation is not simple, the same condition as the
        // approximation line.
        if (!analysis.simpleEmulation) {
            lines.push_back({format("Passthrough: %d", cycle.passthrough ? 1 : 0), "", 1});
            lines.push_back({format("Numerator can overflow: %d", cycle.numeratorCanOverflow ? 1 : 0), "", 1});
            lines.push_back({format("Uses framebuffer color: %d", cycle.usesFramebufferColor ? 1 : 0), "", 1});
        }
    }
    return lines;
}

Description otherModeLowDescription(uint32_t otherModeL, uint32_t otherModeH) {
    constexpr const char* AlphaCompare[] = {"G_AC_NONE", "G_AC_THRESHOLD", "UNKNOWN", "G_AC_DITHER"};
    constexpr const char* CoverageDestination[] = {"CVG_DST_CLAMP", "CVG_DST_WRAP", "CVG_DST_FULL", "CVG_DST_SAVE"};
    constexpr const char* ZMode[] = {"ZMODE_OPA", "ZMODE_INTER", "ZMODE_XLU", "ZMODE_DEC"};
    const uint32_t l = otherModeL;
    Description lines = {
        {format("Alpha compare: %s", AlphaCompare[bits(l, 0, 2)])},
        {format("Coverage destination: %s", CoverageDestination[bits(l, 8, 2)])},
        {format("Coverage multiply alpha: %d", int32_t(bits(l, 12, 1)))},
        {format("Alpha coverage select: %d", int32_t(bits(l, 13, 1)))},
        {format("Color on coverage: %d", int32_t(bits(l, 7, 1)))},
        {format("Anti-aliasing enabled: %d", int32_t(bits(l, 3, 1)))},
        {bits(l, 2, 1) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL"},
        {format("Z compare: %d", int32_t(bits(l, 4, 1)))},
        {format("Z update: %d", int32_t(bits(l, 5, 1)))},
        {format("Z mode: %s", ZMode[bits(l, 10, 2)])},
        {format("Force blender: %d", int32_t(bits(l, 14, 1)))},
    };
    // The blender lines follow the low-word fields; otherModeH is used only for the blender's
    // cycle type.
    const Description blender = blenderDescription(otherModeL, otherModeH);
    lines.insert(lines.end(), blender.begin(), blender.end());
    return lines;
}

Description otherModeHighDescription(uint32_t otherModeH) {
    Description lines;
    for (const HighField& field : HighFields) {
        // Each entry fills both columns: the label, and the name for the field's 2-bit value.
        lines.push_back({field.label, field.names[bits(otherModeH, field.shift, 2)]});
    }
    lines.push_back({format("Combiner key: %s", bits(otherModeH, 8, 1) != 0 ? "G_CK_KEY" : "G_CK_NONE")});
    lines.push_back({format("Texture LOD: %s", bits(otherModeH, 16, 1) != 0 ? "G_TL_LOD" : "G_TL_TILE")});
    lines.push_back({format("Texture perspective: %s", bits(otherModeH, 19, 1) != 0 ? "G_TP_PERSP" : "G_TP_NONE")});
    return lines;
}

// The caller supplies the cull and smooth shading masks. Cull flags print the masked bits as a raw
// number, while the smooth shading line reduces its mask to 0 or 1.
Description geometryModeDescription(uint32_t geometryMode, uint32_t cullMask, uint32_t smoothShadingMask) {
    const uint32_t g = geometryMode;
    return {
        {format("Lighting: %d", int32_t(bits(g, 17, 1)))},
        {format("Point lighting: %d", int32_t(bits(g, 22, 1)))},
        {format("Texture gen: %d", int32_t(bits(g, 18, 1)))},
        {format("Texture gen linear: %d", int32_t(bits(g, 19, 1)))},
        {format("Fog: %d", int32_t(bits(g, 16, 1)))},
        {format("Cull flags: %u", g & cullMask)},
        {format("Shading: %u", bits(g, 2, 1))},
        {format("Shading smooth: %u", (g & smoothShadingMask) != 0 ? 1u : 0u)},
    };
}

std::string imageFormatName(uint32_t value) {
    // 1 (YUV) is a format the RDP has but the microcode names nothing for here.
    constexpr const char* Names[] = {"G_IM_FMT_RGBA", nullptr, "G_IM_FMT_CI", "G_IM_FMT_IA", "G_IM_FMT_I"};
    // Value 1 and any value from 5 up print as Unknown.
    return value < 5 && Names[value] != nullptr ? std::string(Names[value]) : format("Unknown (%d)", int32_t(value));
}

std::string pixelSizeName(uint32_t size) {
    constexpr const char* Names[] = {"G_IM_SIZ_4b", "G_IM_SIZ_8b", "G_IM_SIZ_16b", "G_IM_SIZ_32b"};
    return named(Names, 4, size);
}

std::string textureAddressingName(uint32_t clampMirror) {
    constexpr const char* Names[] = {"G_TX_WRAP", "G_TX_MIRROR", "G_TX_CLAMP", "G_TX_MIRROR | G_TX_CLAMP"};
    return named(Names, 4, clampMirror);
}

} // namespace Vesk
