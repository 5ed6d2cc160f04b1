// The harness driving whole runs: the program itself on its launcher, and a
// synthetic game started by "--autostart" on the program's own callbacks.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "morvex_abi/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "tessavarine/input.h"
#include "program_runner.h"
#include "pellnor_test/synthetic_program.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;

// Height 960; the width is the part of the 1600-pixel window that lies on the
// test's screen.
const std::regex window_png("[0-9]+ 960 8 2\n");

TEST(HarnessRun, TheProgramPlaysAScriptOnItsLauncher) {
    morvex::test::TempFolder data;
    const fs::path script = data.write("script.txt", "wait 20\nshot launcher\nquit\n");
    const fs::path shots = data / "shots";
    const fs::path log = data / "program.log";
    // No audio driver from outside: "--mute" alone keeps the program off the
    // sound device the test machine does not have.
    const pid_t child = test::spawn_program(log, {"--mute", "--script", script.string(), "--shots", shots.string()},
                                            {"APP_FOLDER_PATH=" + data.path().string(), "SDL_AUDIODRIVER"});
    const test::ProgramRun run = test::finish_program(child, log, false);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("[debug] loaded 3 script steps from " + script.string()), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("shot " + (shots / "launcher.png").string() + " saved"), std::string::npos) << run.output;
    EXPECT_TRUE(std::regex_match(test::png_summary(shots / "launcher.png"), window_png))
        << test::png_summary(shots / "launcher.png");
}

constexpr uint32_t running_mode = 0x8005BED0u;

// The synthetic game's boot: it reaches a battle mode at once, reads its one
// controller as the game does every frame, and returns.
void synthetic_entry(uint8_t* rdram, morvex_context*) {
    morvex::write_u16(rdram, running_mode, 7);
    osContSetCh(rdram, 1);
    OSContPad pads[4];
    osContGetReadData(pads);
}

// In a child process: the synthetic game with the arguments of an automated run.
[[noreturn]] void run_synthetic_game(const fs::path& data, const fs::path& script, const fs::path& shots) {
    test::run_synthetic_program(
        {.data_folder = data,
         .arguments = {"--autostart", "--mute", "--script", script.string(), "--shots", shots.string()},
         .entry = synthetic_entry});
}

TEST(HarnessRun, AutostartStartsTheGameAndTheScriptRunsOnItThenQuits) {
    morvex::test::TempFolder data;
    const fs::path script = data.write("script.txt", "start_until_battle 600\nhold A 3\nwait 10\nshot game\nquit\n");
    const fs::path shots = data / "shots";
    EXPECT_EXIT(run_synthetic_game(data.path(), script, shots), testing::ExitedWithCode(0),
                "\\[debug\\] autostart\n(.|\n)*start_until_battle done, mode 7\n(.|\n)*shot " + shots.string() +
                    "/game.png saved\n(.|\n)*quit\n");
    EXPECT_TRUE(std::regex_match(test::png_summary(shots / "game.png"), window_png))
        << test::png_summary(shots / "game.png");
}

} // namespace
} // namespace pellnor
