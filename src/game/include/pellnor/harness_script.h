#pragma once
// The developer harness's inputs: the command line and automation scripts. A
// script is a text file of one command a line (words separated by white
// space, a word starting with '#' begins a comment); each command appends one
// or two timed steps. Whatever cannot be used is said on standard error with
// the "[debug] " prefix and adds nothing. Parsed on the first thread before
// the runtime starts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::debug {

enum class StepKind : int {
    Wait = 0,
    Hold = 1,
    Stick = 2,
    Shot = 3,
    Quit = 4,
    StartUntil = 5,
    Key = 6,
    MouseMove = 7,
    Click = 8,
    Wheel = 9,
};

struct Step {
    StepKind kind = StepKind::Wait;
    uint32_t frames = 0; // VIs the step lasts
    // Hold: button mask; StartUntil: target mode or -1 for any battle mode;
    // Click: mouse button; Wheel: amount.
    int16_t value = 0;
    float x = 0.0f; // stick or pointer
    float y = 0.0f;
    std::string text; // screenshot or key name

    bool operator==(const Step&) const = default;
};

inline constexpr uint16_t start_button = 0x1000;

// The N64 bit of a button name (case-sensitive: A B Z START DU DD DL DR L R CU
// CD CL CR).
std::optional<uint16_t> button_bit(std::string_view name);

// An unknown button name is said and adds no bit to its mask.
void parse_script_line(std::string_view line, std::vector<Step>& steps);
// Appends the steps of every line, then says how many steps there are in all;
// a file that cannot be opened is said and adds nothing.
void load_script(const std::string& path, std::vector<Step>& steps);

inline constexpr const char* default_shots_folder = "/tmp/quellmar-shots";

struct Options {
    bool autostart = false;
    std::vector<std::string> scripts; // in the order given
    std::string shots_folder = default_shots_folder;
    bool background = false;
    bool mute = false;

    bool operator==(const Options&) const = default;
};

// Unknown arguments are ignored, as is a "--script" or "--shots" with nothing
// after it.
Options parse_command_line(int argc, const char* const* argv);

} // namespace quellmar::debug
