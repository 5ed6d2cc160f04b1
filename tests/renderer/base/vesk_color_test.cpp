/*
 * Tests ColorConverter and CommandWarning::format. ColorConverter packs float colours into 16-bit
 * 5-5-5-1 and 32-bit RGBA words and unpacks N64 pixels back to floats. It also decompresses 16-bit
 * depth into an 18-bit value divided by 262143. CommandWarning::format produces printf-style text
 * of any length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vesk_base/vesk_color_converter.h"
#include "vesk_base/vesk_command_warning.h"

using namespace Vesk;
using hlsl::float4;

// Worked cases. 0.5 packs to 15 in five bits (0x7BDF) and 127 in eight bits. Alpha 0.003 * 255 is
// about 0.77, which rounds to 1 and sets the single alpha bit, while 0.001 gives 0. Values above 1
// clamp to full, and values below 0 and NaN give 0.
TEST(VeskColor, PackFloatColours) {
    struct Case {
        float4 color;
        uint16_t rgba16;
        uint32_t rgba32;
    } cases[] = {
        {{1, 1, 1, 1}, 0xFFFF, 0xFFFFFFFF},
        {{1, 0, 0, 0}, 0xF800, 0xFF000000},
        {{0.5f, 0.5f, 0.5f, 0.5f}, 0x7BDF, 0x7F7F7F7F},
        {{0, 0, 0, 0.001f}, 0x0000, 0x00000000},
        {{0, 0, 0, 0.003f}, 0x0001, 0x00000001},
        {{2, -1, NAN, 0}, 0xF800, 0xFF000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorConverter::RGBA16::toRGBA(c.color), c.rgba16) << c.color.x;
        EXPECT_EQ(ColorConverter::RGBA32::toRGBA(c.color), c.rgba32) << c.color.x;
    }
    // Checked on either side of the halfway point between 100 and 101.
    EXPECT_EQ(ColorConverter::floatToByte(100.5f / 255.0f), 100);
    EXPECT_EQ(ColorConverter::floatToByte(100.6f / 255.0f), 101);
}

TEST(VeskColor, UnpackN64Pixels) {
    EXPECT_EQ(ColorConverter::RGBA16::toRGBAF(0xFFFF), float4(1, 1, 1, 1));
    EXPECT_EQ(ColorConverter::RGBA16::toRGBAF(0x0001), float4(0, 0, 0, 1));
    // The 5-bit red value 10000 is widened by repeating its top bits, giving 10000100, which is
    // 132.
    EXPECT_EQ(ColorConverter::RGBA16::toRGBAF(0x8000).x, 132.0f / 255.0f);
    // With the alpha bit set, w is 7 over 255, or over 65536 when the flag is true. A clear alpha
    // bit gives 0.
    EXPECT_EQ(ColorConverter::RGBA16::toRGBCVGF(0x0001, false).w, 7.0f / 255.0f);
    EXPECT_EQ(ColorConverter::RGBA16::toRGBCVGF(0x0001, true).w, 7.0f / 65536.0f);
    EXPECT_EQ(ColorConverter::RGBA16::toRGBCVGF(0xFFFE, true), float4(1, 1, 1, 0));
    // Bytes are read from high to low as R, G, B, A.
    EXPECT_EQ(ColorConverter::RGBA32::toRGBAF(0xFF800040), float4(1, 128 / 255.0f, 0, 64 / 255.0f));
}

TEST(VeskColor, DepthDecompression) {
    struct Case {
        uint16_t d;
        uint32_t z18;
        // clang-format off
    } cases[] = {
        {0x0000, 0},
        {0xFFFC, 262143},
        {0xFFFF, 262143},                    // delta bits ignored
        {0x0004, 1 << 6},                    // e = 0: m << 6
        {0x2004, (1 << 5) + 0x20000},        // e = 1
        {0xE004, 1 + 0x3F800},               // e = 7: m + 0x3F800
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(ColorConverter::D16::toF(c.d), float(c.z18 / 262143.0)) << c.d;
}

// The 300-character argument shows the text is not cut short. kind and index default to 0.
TEST(VeskCommandWarning, FormatsTheWholeText) {
    EXPECT_EQ(CommandWarning::format("%u", 123u).message, "123");
    const std::string longText(300, 'x');
    const CommandWarning w = CommandWarning::format("load %s at 0x%08X", longText.c_str(), 0xDEADBEEFu);
    EXPECT_EQ(w.message, "load " + longText + " at 0xDEADBEEF");
    EXPECT_EQ(w.kind, 0u);
    EXPECT_EQ(w.index, 0u);
    EXPECT_EQ(CommandWarning::format("%s", "").message, "");
}
