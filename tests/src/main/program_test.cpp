#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "morvex_test/temp_folder.h"
#include "program_runner.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;

// Starts the program with a fresh data folder and the silent audio driver,
// lets it run, then closes it the way a window manager's close does (SDL turns
// SIGINT into a quit event).
test::ProgramRun run_program_until_closed(const fs::path& data_folder, std::chrono::milliseconds run_time) {
    const fs::path log = data_folder / "program.log";
    const pid_t child =
        test::spawn_program(log, {}, {"APP_FOLDER_PATH=" + data_folder.string(), "SDL_AUDIODRIVER=dummy"});
    // The settings files are written after SDL has taken over SIGINT; from then
    // on a SIGINT is a close request. It is repeated until the program ends, as
    // a request made while the window is still opening may go unseen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (child >= 0 && !fs::exists(data_folder / "sound.json") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(run_time);
    return test::finish_program(child, log, true);
}

TEST(Program, OpensItsWindowWritesDefaultSettingsAndQuitsWhenClosed) {
    morvex::test::TempFolder data;
    test::ProgramRun run = run_program_until_closed(data.path(), std::chrono::milliseconds(500));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Failed to preload executable!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("SDL Video Driver: x11"), std::string::npos) << run.output;
    // The renderer came up on the test machine's Vulkan device.
    EXPECT_NE(run.output.find("Device Name: "), std::string::npos) << run.output;
    // The controller database beside the program was found and read.
    EXPECT_EQ(run.output.find("Failed to load controller mappings"), std::string::npos) << run.output;
    for (const char* name : {"general.json", "graphics.json", "controls.json", "sound.json"}) {
        EXPECT_TRUE(fs::exists(data.path() / name)) << name;
    }
}

// A settings file that cannot be read (here a folder in its place) is said in
// one line; the program starts on the defaults and quits normally.
TEST(Program, StartsOnDefaultsWhenASettingsFileCannotBeRead) {
    morvex::test::TempFolder data;
    fs::create_directories(data.path() / "general.json");
    test::ProgramRun run = run_program_until_closed(data.path(), std::chrono::milliseconds(0));
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string line = "Settings file " + (data.path() / "general.json").string() +
                             " cannot be read (Is a directory) and has no backup; the defaults are used\n";
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(data.path() / "general.json"));
    EXPECT_TRUE(fs::is_directory(data.path() / "general.json.bak"));
}

} // namespace
} // namespace pellnor
