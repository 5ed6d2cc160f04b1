/*
 * Checks the debug harness's script parser and its command-line parser. parse_script_line turns
 * one text line into zero or more Step values appended to the caller's vector, and writes each
 * rejected line to standard error. load_script feeds every line of a file into the same vector, so
 * several files accumulate in order. The tests compare the appended steps and the captured error
 * text line by line, feed the parser seeded random lines, and compare the Options built from
 * argument lists.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "morvex_test/temp_folder.h"
#include "pellnor/harness_script.h"

namespace quellmar::debug {
namespace {

// Builds a Step in field order kind, frames, value, x, y, text, so table rows can leave out
// trailing zero fields; the text is moved in.
Step step(StepKind kind, uint32_t frames, int16_t value = 0, float x = 0.0f, float y = 0.0f, std::string text = {}) {
    return Step{kind, frames, value, x, y, std::move(text)};
}

TEST(HarnessScript, EachCommandAppendsItsSteps) {
    // One script line, the exact steps it must append, and the exact text it must write to
    // standard error, which is empty when the line is accepted.
    struct Case {
        const char* line;
        std::vector<Step> steps;
        const char* said; // on standard error
    };
    using K = StepKind;
    // As the rows show, hold and press default to 4 frames, and press adds a 4-frame Wait after
    // its Hold. Buttons join with + into one mask, so A+START gives 0x9000, and names are
    // case-sensitive. stick defaults to 0 frames, start_until_battle stores -1 as its value, and
    // key, mouse, click and wheel default to 2 frames. click stores 3 for right and 1 otherwise,
    // middle included, and mouse ignores a third word. 4294967296 exceeds uint32_t and 40000
    // exceeds int16_t, so both are rejected.
    const Case cases[] = {
        {"wait 30", {step(K::Wait, 30)}, ""},
        {"wait", {step(K::Wait, 0)}, ""},
        {"hold A", {step(K::Hold, 4, static_cast<int16_t>(0x8000))}, ""},
        {"hold B+Z 12", {step(K::Hold, 12, 0x6000)}, ""},
        {"press A+START 10", {step(K::Hold, 10, static_cast<int16_t>(0x9000)), step(K::Wait, 4)}, ""},
        {"press DU+DD+DL+DR+L+R+CU+CD+CL+CR", {step(K::Hold, 4, 0x0F3F), step(K::Wait, 4)}, ""},
        // An unknown button adds no bit; the step still holds nothing for its time.
        {"hold X", {step(K::Hold, 4, 0)}, "[debug] unknown button 'X'\n"},
        {"hold A+start", {step(K::Hold, 4, static_cast<int16_t>(0x8000))}, "[debug] unknown button 'start'\n"},
        {"stick 0.5 -1", {step(K::Stick, 0, 0, 0.5f, -1.0f)}, ""},
        {"stick -0.25 0.75 20", {step(K::Stick, 20, 0, -0.25f, 0.75f)}, ""},
        {"shot title", {step(K::Shot, 0, 0, 0, 0, "title")}, ""},
        {"quit", {step(K::Quit, 0)}, ""},
        {"start_until_mode 3 120", {step(K::StartUntil, 120, 3)}, ""},
        {"start_until_battle 600", {step(K::StartUntil, 600, -1)}, ""},
        {"key Escape", {step(K::Key, 2, 0, 0, 0, "Escape")}, ""},
        {"mouse 100.7 20", {step(K::MouseMove, 2, 0, 100.7f, 20.0f)}, ""},
        {"mouse 1 2 right", {step(K::MouseMove, 2, 0, 1.0f, 2.0f)}, ""},
        {"click 10 20", {step(K::Click, 2, 1, 10.0f, 20.0f)}, ""},
        {"click 10 20 right", {step(K::Click, 2, 3, 10.0f, 20.0f)}, ""},
        {"click 10 20 middle", {step(K::Click, 2, 1, 10.0f, 20.0f)}, ""},
        {"wheel 5 6 -3", {step(K::Wheel, 2, -3, 5.0f, 6.0f)}, ""},
        // White space, comments and blank lines.
        {"  \twait\t7   # seven", {step(K::Wait, 7)}, ""},
        {"# wait 7", {}, ""},
        {"", {}, ""},
        {"   ", {}, ""},
        // What cannot be used is said and adds nothing.
        {"jump 3", {}, "[debug] unknown command 'jump'\n"},
        {"Wait 3", {}, "[debug] unknown command 'Wait'\n"},
        {"wait 3x", {}, "[debug] bad number '3x' for wait\n"},
        {"wait -1", {}, "[debug] bad number '-1' for wait\n"},
        {"wait 4294967296", {}, "[debug] bad number '4294967296' for wait\n"},
        {"stick nan 0", {}, "[debug] bad number 'nan' for stick\n"},
        {"wheel 0 0 40000", {}, "[debug] bad number '40000' for wheel\n"},
        {"press A 1.5", {}, "[debug] bad number '1.5' for press\n"},
        {"stick 0.5", {}, "[debug] missing arguments for 'stick'\n"},
        {"shot", {}, "[debug] missing arguments for 'shot'\n"},
        {"start_until_mode 3", {}, "[debug] missing arguments for 'start_until_mode'\n"},
        // A screenshot is a file of the screenshot folder, never elsewhere.
        {"shot ../../home/x", {}, "[debug] bad screenshot name '../../home/x'\n"},
    };
    // Each case starts from an empty vector and captures standard error around its single call, so
    // a message belongs to the line that caused it; streaming c.line names the failing row.
    for (const Case& c : cases) {
        std::vector<Step> steps;
        testing::internal::CaptureStderr();
        parse_script_line(c.line, steps);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.line;
        EXPECT_EQ(steps, c.steps) << c.line;
    }
}

// Three loads go into one vector. The first file has a comment, a CRLF ending and a blank line yet
// gives 4 steps: the wait, the press's hold and wait, and the shot. The missing file adds nothing,
// and the second file's quit has no trailing newline.
TEST(HarnessScript, FilesAddUpAndAMissingFileIsSaid) {
    morvex::test::TempFolder folder;
    const auto first = folder.write("first.txt", "# start\nwait 10\r\npress A\n\nshot one\n");
    const auto second = folder.write("second.txt", "quit");
    std::vector<Step> steps;
    testing::internal::CaptureStderr();
    load_script(first.string(), steps);
    load_script((folder / "missing.txt").string(), steps);
    load_script(second.string(), steps);
    // The count in each loaded message is the vector's total size after that load, not the steps
    // in that file: the one-step second file reports 5.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[debug] loaded 4 script steps from " + first.string() + "\n[debug] cannot open script " +
                  (folder / "missing.txt").string() + "\n[debug] loaded 5 script steps from " + second.string() + "\n");
    // Asserted rather than expected, so steps[4] is never read past the end.
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0], step(StepKind::Wait, 10));
    EXPECT_EQ(steps[4], step(StepKind::Quit, 0));
}

// Lines made of the format's own words, numbers of every kind and random
// bytes: whatever is accepted is a well-formed step.
TEST(HarnessScript, RandomLinesGiveOnlyWellFormedSteps) {
    // Format words, limit numbers (uint32_t and int16_t bounds, 1e40 overflowing a float, nan,
    // -inf, hex, a fraction), path-like names and separators, so most lines come near to valid
    // ones.
    const std::vector<std::string> words = {"wait",
                                            "hold",
                                            "press",
                                            "stick",
                                            "shot",
                                            "quit",
                                            "start_until_mode",
                                            "start_until_battle",
                                            "key",
                                            "mouse",
                                            "click",
                                            "wheel",
                                            "A+B",
                                            "START",
                                            "+",
                                            "A++B",
                                            "right",
                                            "#",
                                            "0",
                                            "-1",
                                            "65536",
                                            "4294967295",
                                            "1e40",
                                            "nan",
                                            "-inf",
                                            "0x10",
                                            "1.5",
                                            "../x",
                                            "a/b",
                                            "Escape",
                                            "\t",
                                            "",
                                            "99999999999999999999"};
    // The fixed seed makes every run parse the same 20000 lines, so a failure reproduces.
    std::mt19937 random(26);
    std::vector<Step> steps;
    testing::internal::CaptureStderr();
    for (int line_number = 0; line_number < 20000; line_number++) {
        std::string line;
        // Each line has 0 to 5 pieces. One piece in eight is 0 to 5 bytes of any value, NUL, '#'
        // and '/' included; the rest are words. Each piece is followed by a space or a tab.
        const int count = static_cast<int>(random() % 6);
        for (int i = 0; i < count; i++) {
            if (random() % 8 == 0) {
                for (int b = static_cast<int>(random() % 6); b > 0; b--) line += static_cast<char>(random() % 256);
            } else {
                line += words[random() % words.size()];
            }
            line += random() % 4 == 0 ? "\t" : " ";
        }
        parse_script_line(line, steps);
    }
    // The rejection messages are captured only to keep them out of the test output.
    testing::internal::GetCapturedStderr();
    for (const Step& step : steps) {
        // The kinds used in the table above are ten, so a cast value outside 0..9 is not a valid
        // kind.
        EXPECT_GE(static_cast<int>(step.kind), 0);
        EXPECT_LE(static_cast<int>(step.kind), 9);
        // Catches a nan, inf or overflowed 1e40 reaching a step's coordinates.
        EXPECT_TRUE(std::isfinite(step.x) && std::isfinite(step.y));
        // A shot name holding '/' could name a file outside the screenshot folder.
        EXPECT_TRUE(step.kind != StepKind::Shot || step.text.find('/') == std::string::npos) << step.text;
    }
    // Ensures the loop checked real steps and not an empty vector.
    EXPECT_GT(steps.size(), 100u);
}

TEST(HarnessCommandLine, OptionsInAnyOrder) {
    struct Case {
        std::vector<const char*> arguments;
        // Options is compared whole. Its positional order, read from the rows, is autostart flag,
        // script list, screenshot folder, background flag, mute flag.
        Options options;
    };
    // --script may repeat, and its values keep their order; an option given without its value, at
    // the end, is dropped.
    const Case cases[] = {
        {{}, {}},
        {{"--autostart", "--mute"}, {true, {}, default_shots_folder, false, true}},
        {{"--script", "a.txt", "--shots", "/x", "--script", "b.txt", "--background"},
         {false, {"a.txt", "b.txt"}, "/x", true, false}},
        // The value of an option is taken whatever it looks like.
        {{"--script", "--mute"}, {false, {"--mute"}, default_shots_folder, false, false}},
        // Unknown arguments and options without their value are ignored.
        {{"--fullscreen", "-v", "--shots"}, {}},
        {{"--mute", "--script"}, {false, {}, default_shots_folder, false, true}},
        {{"--AUTOSTART", "autostart"}, {}},
    };
    for (const Case& c : cases) {
        // argv[0] is a program name, as on a real command line, so the options start at index 1;
        // the count streamed on failure tells rows apart only by length.
        std::vector<const char*> argv{"quellmar"};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(parse_command_line(static_cast<int>(argv.size()), argv.data()), c.options) << argv.size();
    }
}

} // namespace
} // namespace quellmar::debug
