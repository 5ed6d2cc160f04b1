// The glyph tables: code points of the PromptFont font the UI draws binding
// texts with.
#include "pellnor/input_glyphs.h"

#include <array>
#include <cstdlib>
#include <unordered_map>

#include "pellnor/input_bindings.h"

namespace morvex {
namespace {

std::string utf8(char32_t code_point) {
    std::string text;
    if (code_point < 0x80) {
        text += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        text += static_cast<char>(0xC0 | (code_point >> 6));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        text += static_cast<char>(0xE0 | (code_point >> 12));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code_point & 0x3F));
    }
    return text;
}

// Consecutive scancodes with consecutive glyphs, after an optional prefix.
struct KeyGlyphRun {
    int first_scancode;
    int last_scancode;
    char32_t first_code_point;
    const char* prefix;
};

constexpr std::array<KeyGlyphRun, 18> key_glyph_runs{{
    {SDL_SCANCODE_A, SDL_SCANCODE_Z, 0xFF21, ""}, // full-width capitals
    {SDL_SCANCODE_1, SDL_SCANCODE_9, 0xFF11, ""}, // full-width digits
    {SDL_SCANCODE_0, SDL_SCANCODE_0, 0xFF10, ""},
    {SDL_SCANCODE_RETURN, SDL_SCANCODE_RETURN, 0x242E, ""},
    {SDL_SCANCODE_ESCAPE, SDL_SCANCODE_ESCAPE, 0x242F, ""},
    {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_BACKSPACE, 0x242D, ""},
    {SDL_SCANCODE_TAB, SDL_SCANCODE_TAB, 0x242B, ""},
    {SDL_SCANCODE_SPACE, SDL_SCANCODE_SPACE, 0x243A, ""},
    {SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, 0x242C, ""},
    {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 0x2460, ""}, // circled 1 to 12
    {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE, 0x2430, ""},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_PAGEDOWN, 0x2434, ""},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_RIGHT, 0x23F5, ""},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_LEFT, 0x23F4, ""},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, 0x23F7, ""},
    {SDL_SCANCODE_UP, SDL_SCANCODE_UP, 0x23F6, ""},
    {SDL_SCANCODE_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, 0x2433, ""},
    {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_LSHIFT, 0x2429, "L"},
}};

constexpr KeyGlyphRun right_shift_glyph{SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RSHIFT, 0x2429, "R"};

const std::unordered_map<int, std::string>& scancode_codepoints() {
    static const std::unordered_map<int, std::string> glyphs = [] {
        std::unordered_map<int, std::string> map;
        auto add_run = [&map](const KeyGlyphRun& run) {
            for (int scancode = run.first_scancode; scancode <= run.last_scancode; scancode++) {
                map[scancode] = run.prefix + utf8(run.first_code_point + (scancode - run.first_scancode));
            }
        };
        for (const KeyGlyphRun& run : key_glyph_runs) add_run(run);
        add_run(right_shift_glyph);
        return map;
    }();
    return glyphs;
}

// Indexed by SDL controller button; 0 where PromptFont has no glyph.
constexpr std::array<char32_t, SDL_CONTROLLER_BUTTON_MAX> button_glyphs{
    0x21A7, // A
    0x21A6, // B
    0x21A4, // X
    0x21A5, // Y
    0x21FA, // Back
    0x21F9, // Guide
    0x21FB, // Start
    0x21BA, // left stick
    0x21BB, // right stick
    0x2198, // left shoulder
    0x2199, // right shoulder
    0x219F, // D-pad up
    0x21A1, // D-pad down
    0x219E, // D-pad left
    0x21A0, // D-pad right
    0,      // misc
    0,      // paddle 1
    0,      // paddle 2
    0,      // paddle 3
    0,      // paddle 4
    0x21E7, // touchpad
};

struct AxisGlyphs {
    char32_t positive;
    char32_t negative;
};

// Indexed by SDL controller axis.
constexpr std::array<AxisGlyphs, SDL_CONTROLLER_AXIS_MAX> axis_glyphs{{
    {0x21C0, 0x21BC}, // left x
    {0x21C2, 0x21BE}, // left y
    {0x21C1, 0x21BD}, // right x
    {0x21C3, 0x21BF}, // right y
    {0x2196, 0x21DC}, // left trigger
    {0x2197, 0x21DD}, // right trigger
}};

// Ids come from settings files and may be any 32-bit value, so they stay
// integers here rather than SDL enumerations.
std::string button_text(int32_t button) {
    auto index = static_cast<uint32_t>(button);
    if (index < button_glyphs.size() && button_glyphs[index] != 0) {
        return utf8(button_glyphs[index]);
    }
    return "Button " + std::to_string(button);
}

std::string key_text(int32_t scancode) {
    const auto& glyphs = scancode_codepoints();
    auto found = glyphs.find(scancode);
    return found != glyphs.end() ? found->second : std::to_string(scancode);
}

} // namespace

std::string controller_button_to_string(SDL_GameControllerButton button) { return button_text(button); }

std::string controller_axis_to_string(int32_t id) {
    // In 64 bits: the most negative id has no 32-bit size.
    int64_t magnitude = std::llabs(int64_t{id});
    if (magnitude >= 1 && magnitude <= static_cast<int64_t>(axis_glyphs.size())) {
        const AxisGlyphs& glyphs = axis_glyphs[magnitude - 1];
        return utf8(id > 0 ? glyphs.positive : glyphs.negative);
    }
    return "Axis " + std::to_string(magnitude - 1) + (id > 0 ? "+" : "-");
}

std::string keyboard_input_to_string(SDL_Scancode scancode) { return key_text(scancode); }

std::string InputField::to_string() const {
    switch (static_cast<InputKind>(input_type)) {
    case InputKind::None: return {};
    case InputKind::Key: return key_text(input_id);
    case InputKind::PadButton: return button_text(input_id);
    case InputKind::PadAxis: return controller_axis_to_string(input_id);
    }
    return std::to_string(input_type) + "," + std::to_string(input_id);
}

} // namespace morvex
