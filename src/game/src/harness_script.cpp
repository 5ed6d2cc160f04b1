/*
 * Parses the debug harness's command line and its script files into a list of input steps. Each
 * script line is split into whitespace-separated words, up to a word beginning with '#'. The first
 * word picks a handler from the command table once its required argument count is checked.
 * Handlers turn the words into zero, one or two Step values. A bad number or unknown command is
 * reported on stderr, that line adds nothing, and loading goes on with the next line.
 */
#include "pellnor/harness_script.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <span>

namespace quellmar::debug {
namespace {

struct ButtonName {
    std::string_view name;
    uint16_t bit;
};

// Masks are OR-ed from this table by exact, case-sensitive name; START's bit comes from
// start_button.
constexpr ButtonName button_names[] = {
    {"A", 0x8000},  {"B", 0x4000},  {"Z", 0x2000},  {"START", start_button}, {"DU", 0x0800},
    {"DD", 0x0400}, {"DL", 0x0200}, {"DR", 0x0100}, {"L", 0x0020},           {"R", 0x0010},
    {"CU", 0x0008}, {"CD", 0x0004}, {"CL", 0x0002}, {"CR", 0x0001},
};

std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    size_t at = 0;
    while (true) {
        at = line.find_first_not_of(" \t\r\n\v\f", at);
        if (at == std::string_view::npos) break;
        // For the last word find_first_of gives npos, and min turns it into the line's end.
        const size_t end = std::min(line.find_first_of(" \t\r\n\v\f", at), line.size());
        const std::string_view word = line.substr(at, end - at);
        // A word that begins with '#' ends the line, so "wait 5 #x" gives two words, while "a#b"
        // stays a word.
        if (word.front() == '#') break;
        words.push_back(word);
        at = end;
    }
    return words;
}

// A whole word as a number of the type; anything else (trailing letters, out
// of range, not finite) is said and refused.
template <typename T>
std::optional<T> number(std::string_view word, std::string_view command) {
    T value{};
    // from_chars takes no leading '+' or spaces, and an unsigned type refuses '-', so "+5" and
    // "-1" are refused. For floats it accepts "1e3" and "inf", and the finite check then refuses
    // the second.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    bool good = error == std::errc{} && end == word.data() + word.size();
    if constexpr (std::is_floating_point_v<T>) {
        good = good && std::isfinite(value);
    }
    if (!good) {
        std::fprintf(stderr, "[debug] bad number '%.*s' for %.*s\n", static_cast<int>(word.size()), word.data(),
                     static_cast<int>(command.size()), command.data());
        return std::nullopt;
    }
    return value;
}

// The word at `index`, or the default when the line is shorter.
template <typename T>
std::optional<T> optional_number(std::span<const std::string_view> words, size_t index, T fallback) {
    // The command name serves as the label in error messages.
    return index < words.size() ? number<T>(words[index], words[0]) : std::optional<T>(fallback);
}

// An unknown name is said and adds no bit.
uint16_t button_mask(std::string_view names) {
    uint16_t mask = 0;
    size_t at = 0;
    while (true) {
        // Names are split on '+', so "A+B" gives 0xC000; an empty name from "A+" or "++" is
        // reported as unknown.
        const size_t end = std::min(names.find('+', at), names.size());
        const std::string_view name = names.substr(at, end - at);
        if (const std::optional<uint16_t> bit = button_bit(name)) {
            mask |= *bit;
        } else {
            std::fprintf(stderr, "[debug] unknown button '%.*s'\n", static_cast<int>(name.size()), name.data());
        }
        if (end == names.size()) return mask;
        at = end + 1;
    }
}

// Each command's steps from its words (the command first), or none.
using Steps = std::vector<Step>;
using Words = std::span<const std::string_view>;

Steps wait_steps(Words words) {
    // A wait with no count lasts 0 frames.
    const auto frames = optional_number<uint32_t>(words, 1, 0);
    if (!frames) return {};
    Step wait;
    wait.frames = *frames;
    return {wait};
}

// press is a hold followed by a release of 4 VIs.
Steps hold_steps(Words words) {
    // An unknown button still yields the step, just without its bit.
    const uint16_t mask = button_mask(words[1]);
    const auto frames = optional_number<uint32_t>(words, 2, 4);
    if (!frames) return {};
    Step hold;
    hold.kind = StepKind::Hold;
    // The mask goes into the signed field by cast, so A (0x8000) reads as -32768 there.
    hold.value = static_cast<int16_t>(mask);
    hold.frames = *frames;
    // hold ends after the hold step; press adds a default-kind step of 4 frames, the same kind of
    // step wait makes.
    if (words[0] == "hold") return {hold};
    Step release;
    release.frames = 4;
    return {hold, release};
}

// The stick and the pointer commands start with an x and a y.
std::optional<Step> place_step(Words words) {
    // Words 1 and 2 are read without a check; the required counts of 2 or more for stick, mouse,
    // click and wheel guarantee them.
    const auto x = number<float>(words[1], words[0]);
    const auto y = number<float>(words[2], words[0]);
    if (!x || !y) return std::nullopt;
    Step step;
    step.x = *x;
    step.y = *y;
    return step;
}

Steps stick_steps(Words words) {
    std::optional<Step> stick = place_step(words);
    // A stick step lasts 0 frames unless a count follows the coordinates.
    const auto frames = optional_number<uint32_t>(words, 3, 0);
    if (!stick || !frames) return {};
    stick->kind = StepKind::Stick;
    stick->frames = *frames;
    return {*stick};
}

Steps pointer_steps(Words words) {
    std::optional<Step> pointer = place_step(words);
    if (!pointer) return {};
    pointer->frames = 2;
    if (words[0] == "mouse") {
        pointer->kind = StepKind::MouseMove;
    } else if (words[0] == "click") {
        pointer->kind = StepKind::Click;
        // click takes an optional fourth word: "right" gives value 3, and anything else gives
        // value 1.
        pointer->value = words.size() > 3 && words[3] == "right" ? 3 : 1;
    } else {
        // Only wheel reaches here, and its required count of 3 guarantees the amount word.
        const auto amount = number<int16_t>(words[3], words[0]);
        if (!amount) return {};
        pointer->kind = StepKind::Wheel;
        pointer->value = *amount;
    }
    return {*pointer};
}

// A screenshot is one file of the screenshot folder: its name has no folder part.
Steps shot_steps(Words words) {
    // A name containing '/' gives no step, so "a/b.png" is refused.
    if (words[1].find('/') != std::string_view::npos) {
        std::fprintf(stderr, "[debug] bad screenshot name '%.*s'\n", static_cast<int>(words[1].size()),
                     words[1].data());
        return {};
    }
    Step shot;
    shot.kind = StepKind::Shot;
    shot.text = words[1];
    return {shot};
}

Steps quit_steps(Words) {
    Step quit;
    quit.kind = StepKind::Quit;
    return {quit};
}

Steps key_steps(Words words) {
    Step key;
    key.kind = StepKind::Key;
    key.text = words[1];
    key.frames = 2;
    return {key};
}

// start_until_battle waits for any battle mode, start_until_mode for one mode.
Steps start_until_steps(Words words) {
    const bool battle = words[0] == "start_until_battle";
    // start_until_battle stores mode -1 and takes its frame count first; start_until_mode takes
    // the mode first and the count second, and both counts are required.
    const auto mode = battle ? std::optional<int16_t>(-1) : number<int16_t>(words[1], words[0]);
    const auto frames = number<uint32_t>(words[battle ? 1 : 2], words[0]);
    if (!mode || !frames) return {};
    Step start;
    start.kind = StepKind::StartUntil;
    start.value = *mode;
    start.frames = *frames;
    return {start};
}

struct Command {
    std::string_view name;
    size_t required; // arguments every form of the command needs
    Steps (*steps)(Words words);
};

// Names are matched exactly, in table order; press and hold share a handler that tells them apart
// by name.
constexpr Command commands[] = {
    {"wait", 0, wait_steps},
    {"hold", 1, hold_steps},
    {"press", 1, hold_steps},
    {"stick", 2, stick_steps},
    {"shot", 1, shot_steps},
    {"quit", 0, quit_steps},
    {"key", 1, key_steps},
    {"mouse", 2, pointer_steps},
    {"click", 2, pointer_steps},
    {"wheel", 3, pointer_steps},
    {"start_until_mode", 2, start_until_steps},
    {"start_until_battle", 1, start_until_steps},
};

Steps command_steps(Words words) {
    const std::string_view name = words[0];
    for (const Command& command : commands) {
        if (command.name != name) continue;
        // A line short of arguments is refused here, before any handler reads past the words it
        // has.
        if (words.size() < 1 + command.required) {
            std::fprintf(stderr, "[debug] missing arguments for '%.*s'\n", static_cast<int>(name.size()), name.data());
            return {};
        }
        return command.steps(words);
    }
    std::fprintf(stderr, "[debug] unknown command '%.*s'\n", static_cast<int>(name.size()), name.data());
    return {};
}

} // namespace

std::optional<uint16_t> button_bit(std::string_view name) {
    for (const ButtonName& button : button_names) {
        if (button.name == name) return button.bit;
    }
    return std::nullopt;
}

void parse_script_line(std::string_view line, std::vector<Step>& steps) {
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) return;
    // The steps are moved onto the end of the caller's vector; a blank or comment-only line adds
    // nothing.
    for (Step& step : command_steps(words)) steps.push_back(std::move(step));
}

void load_script(const std::string& path, std::vector<Step>& steps) {
    std::ifstream file(path);
    if (!file.is_open()) {
        std::fprintf(stderr, "[debug] cannot open script %s\n", path.c_str());
        return;
    }
    std::string line;
    while (std::getline(file, line)) parse_script_line(line, steps);
    // The count printed is the vector's whole size, steps already there before this file included.
    std::fprintf(stderr, "[debug] loaded %zu script steps from %s\n", steps.size(), path.c_str());
}

Options parse_command_line(int argc, const char* const* argv) {
    Options options;
    for (int i = 1; i < argc; i++) {
        const std::string_view argument = argv[i];
        // --script or --shots as the last argument is skipped, like any argument not listed here.
        const bool has_value = i + 1 < argc;
        if (argument == "--autostart") {
            options.autostart = true;
        } else if (argument == "--script" && has_value) {
            // Several --script options collect in order.
            options.scripts.emplace_back(argv[++i]);
        } else if (argument == "--shots" && has_value) {
            // A later --shots replaces an earlier one.
            options.shots_folder = argv[++i];
        } else if (argument == "--background") {
            options.background = true;
        } else if (argument == "--mute") {
            options.mute = true;
        }
    }
    return options;
}

} // namespace quellmar::debug
