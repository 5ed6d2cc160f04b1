/*
 * Checks the display text of input bindings. A key, button or axis with a glyph turns into that
 * glyph. Anything else falls back to a text form: a decimal scancode, "Button n", or "Axis" with a
 * number and a direction sign. A kind that is not known prints as "kind,id".
 */
#include <gtest/gtest.h>

#include <climits>

#include "input_fixture.h"
#include "pellnor/input_glyphs.h"

namespace morvex::test {
namespace {

// The fallback rows pin down the edge cases: axis 7 reads "Axis 6+", -9 reads "Axis 8-", 0 reads
// "Axis -1-", and INT_MIN reads "Axis 2147483647-". An empty field gives an empty string.
TEST(InputGlyphs, DisplayTextOfBindings) {
    struct Case {
        InputField field;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{key, SDL_SCANCODE_A}, "\uFF21"},
        {{key, SDL_SCANCODE_Z}, "\uFF3A"},
        {{key, SDL_SCANCODE_1}, "\uFF11"},
        {{key, SDL_SCANCODE_0}, "\uFF10"},
        {{key, SDL_SCANCODE_SPACE}, "\u243A"},
        {{key, SDL_SCANCODE_F12}, "\u246B"},
        {{key, SDL_SCANCODE_PAGEDOWN}, "\u2439"},
        {{key, SDL_SCANCODE_UP}, "\u23F6"},
        {{key, SDL_SCANCODE_LSHIFT}, "L\u2429"},
        {{key, SDL_SCANCODE_RSHIFT}, "R\u2429"},
        {{key, 100}, "100"},
        {{key, -3}, "-3"},
        {{button, 0}, "\u21A7"},
        {{button, 14}, "\u21A0"},
        {{button, 17}, "Button 17"},
        {{button, 20}, "\u21E7"},
        {{button, 99}, "Button 99"},
        {{button, -1}, "Button -1"},
        {{axis, 1}, "\u21C0"},
        {{axis, -2}, "\u21BE"},
        {{axis, 6}, "\u2197"},
        {{axis, -6}, "\u21DD"},
        {{axis, 7}, "Axis 6+"},
        {{axis, -9}, "Axis 8-"},
        {{axis, 0}, "Axis -1-"},
        {{axis, INT_MIN}, "Axis 2147483647-"},
        {{2, 5}, "2,5"},
        {{9, -1}, "9,-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.field.to_string(), c.text) << c.field.input_type << "," << c.field.input_id;
    }
}

TEST(InputGlyphs, SeventyKeysHaveGlyphs) {
    int with_glyph = 0;
    // Any scancode whose text is not just its own number counts as having a glyph, so the total of
    // 70 fails if a glyph is added or removed.
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; scancode++) {
        std::string text = keyboard_input_to_string(static_cast<SDL_Scancode>(scancode));
        if (text != std::to_string(scancode)) {
            with_glyph++;
            // PromptFont's glyphs are three UTF-8 bytes, after an optional side letter.
            EXPECT_TRUE(text.size() == 3 || text.size() == 4) << scancode;
        }
    }
    EXPECT_EQ(with_glyph, 70);
    EXPECT_EQ(controller_button_to_string(SDL_CONTROLLER_BUTTON_GUIDE), "\u21F9");
    EXPECT_EQ(controller_axis_to_string(-5), "\u21DC");
}

} // namespace
} // namespace morvex::test
