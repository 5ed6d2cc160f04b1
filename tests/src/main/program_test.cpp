#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "morvex_test/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Starts the program with a fresh data folder and the silent audio driver,
// lets it run, then closes it the way a window manager's close does (SDL turns
// SIGINT into a quit event).
ProgramRun run_program_until_closed(const fs::path& data_folder, std::chrono::milliseconds run_time) {
    fs::path log = data_folder / "program.log";
    pid_t child = fork();
    if (child == 0) {
        setenv("APP_FOLDER_PATH", data_folder.c_str(), 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        FILE* out = std::freopen(log.c_str(), "w", stdout);
        dup2(fileno(out), STDERR_FILENO);
        execl(QUELLMAR_PROGRAM, QUELLMAR_PROGRAM, static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    std::this_thread::sleep_for(run_time);
    kill(child, SIGINT);
    ProgramRun run;
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
}

TEST(Program, OpensItsWindowWritesDefaultSettingsAndQuitsWhenClosed) {
    morvex::test::TempFolder data;
    ProgramRun run = run_program_until_closed(data.path(), std::chrono::milliseconds(1500));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Failed to preload executable!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("SDL Video Driver: x11"), std::string::npos) << run.output;
    for (const char* name : {"general.json", "graphics.json", "controls.json", "sound.json"}) {
        EXPECT_TRUE(fs::exists(data.path() / name)) << name;
    }
}

} // namespace
