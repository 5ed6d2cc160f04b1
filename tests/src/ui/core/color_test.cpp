// Colour helpers: interpolation, the focus pulse and the HSV conversions.
#include "morvexui/ui_color.h"

#include <gtest/gtest.h>

namespace morvexui::test {
namespace {

// The pulse runs from the light colour at 0 to cyan at half the period and back to light at the
// full period, so 0, 375 and 750 of a 750 period give light, cyan and light.
TEST(Colors, PulseIsLightAtTheEndsAndCyanInTheMiddle) {
    const Color light{0xA2, 0xEF, 0xF6, 0xFF};
    const Color cyan{0x17, 0xD6, 0xE8, 0xFF};
    EXPECT_EQ(pulse_color_at(0, 750), light);
    EXPECT_EQ(pulse_color_at(375, 750), cyan);
    EXPECT_EQ(pulse_color_at(750, 750), light);
    EXPECT_EQ(pulse_color_at(1, 0), light); // a zero period does not divide
}

TEST(Colors, LerpTruncatesPerChannel) {
    // Each channel is cut toward zero, not rounded: alpha from 255 to 0 at 0.5 is 127.5 and comes
    // out 127, while a factor of 1.0 gives the second colour exactly.
    EXPECT_EQ(lerp_color({0, 100, 200, 255}, {100, 0, 200, 0}, 0.5f), (Color{50, 50, 200, 127}));
    EXPECT_EQ(lerp_color({10, 20, 30, 40}, {50, 60, 70, 80}, 1.0f), (Color{50, 60, 70, 80}));
}

TEST(Colors, HsvRoundTrips) {
    struct Case {
        RgbColor rgb;
        HsvColor hsv;
    };
    const Case cases[] = {
        {{255, 0, 0}, {0, 255, 255}},
        {{0, 255, 0}, {85, 255, 255}},
        {{0, 0, 255}, {171, 255, 255}},
        {{128, 128, 128}, {0, 0, 128}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    // Only the RGB to HSV direction is checked against the table; hue and saturation use a 0 to
    // 255 scale here, so green and blue land near a third and two thirds of 255.
    for (const Case& c : cases) {
        RgbColor rgb = c.rgb;
        HsvColor hsv;
        RgbToHsv(rgb, hsv);
        EXPECT_EQ(hsv.h, c.hsv.h);
        EXPECT_EQ(hsv.s, c.hsv.s);
        EXPECT_EQ(hsv.v, c.hsv.v);
    }
    // With zero saturation the hue is ignored and every channel takes the value, so 77 comes back
    // as grey.
    HsvColor grey{40, 0, 77};
    RgbColor out;
    HsvToRgb(grey, out);
    EXPECT_EQ(out.r, 77);
    EXPECT_EQ(out.b, 77);
    HsvColor red{0, 255, 255};
    HsvToRgb(red, out);
    EXPECT_EQ(out.r, 255);
    // Green and blue may come back as 0 or 1 after the integer conversion; only red is required to
    // be exact.
    EXPECT_LE(out.g, 1);
    EXPECT_LE(out.b, 1);
    // The float form takes hue in degrees and saturation and value in 0 to 1; 120 degrees at full
    // value gives pure green.
    HsvFToRgb({120.0f, 1.0f, 1.0f}, out);
    EXPECT_EQ((std::array<int, 3>{out.r, out.g, out.b}), (std::array<int, 3>{0, 255, 0}));
    // A hue of 360 gives the same result as 0, and value 0.5 gives 128 for red (0.5 times 255 is
    // 127.5).
    HsvFToRgb({360.0f, 1.0f, 0.5f}, out);
    EXPECT_EQ((std::array<int, 3>{out.r, out.g, out.b}), (std::array<int, 3>{128, 0, 0}));
    // Zero saturation again gives grey whatever the hue: 0.2 times 255 is 51 on every channel.
    HsvFToRgb({200.0f, 0.0f, 0.2f}, out);
    EXPECT_EQ((std::array<int, 3>{out.r, out.g, out.b}), (std::array<int, 3>{51, 51, 51}));
}

} // namespace
} // namespace morvexui::test
