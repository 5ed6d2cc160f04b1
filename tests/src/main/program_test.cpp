#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "morvex_test/temp_folder.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Starts the program with a fresh data folder and the silent audio driver,
// lets it run, then closes it the way a window manager's close does (SDL turns
// SIGINT into a quit event). posix_spawn, because this test process has other
// threads and a forked copy of it may only call exec.
ProgramRun run_program_until_closed(const fs::path& data_folder, std::chrono::milliseconds run_time) {
    fs::path log = data_folder / "program.log";
    std::vector<std::string> environment{"APP_FOLDER_PATH=" + data_folder.string(), "SDL_AUDIODRIVER=dummy"};
    for (char** entry = environ; *entry != nullptr; entry++) {
        std::string_view text(*entry);
        if (!text.starts_with("APP_FOLDER_PATH=") && !text.starts_with("SDL_AUDIODRIVER=")) {
            environment.emplace_back(text);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // A shell's background job inherits SIGINT ignored, and SDL leaves an
    // ignored SIGINT alone: restore the default so SDL can take it over.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGINT);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    char program[] = QUELLMAR_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t child = -1;
    ProgramRun run;
    int spawned = posix_spawn(&child, program, &actions, &attributes, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        run.output = "posix_spawn failed";
        return run;
    }
    // The settings files are written after SDL has taken over SIGINT; from then
    // on a SIGINT is a close request. It is repeated until the program ends, as
    // a request made while the window is still opening may go unseen. The
    // deadlines are generous: they only turn a program that never ends into a
    // failure that shows its output.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(data_folder / "sound.json") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(run_time);
    int status = 0;
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!(ended = waitpid(child, &status, WNOHANG) != 0) && std::chrono::steady_clock::now() < deadline) {
        kill(child, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    run.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    if (!ended) {
        run.output += "\n[test] the program was still running 60 s after the first close request; killed\n";
    }
    return run;
}

TEST(Program, OpensItsWindowWritesDefaultSettingsAndQuitsWhenClosed) {
    morvex::test::TempFolder data;
    ProgramRun run = run_program_until_closed(data.path(), std::chrono::milliseconds(500));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Failed to preload executable!"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("SDL Video Driver: x11"), std::string::npos) << run.output;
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
    ProgramRun run = run_program_until_closed(data.path(), std::chrono::milliseconds(0));
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string line = "Settings file " + (data.path() / "general.json").string() +
                             " cannot be read (Is a directory) and has no backup; the defaults are used\n";
    EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
    EXPECT_TRUE(fs::is_regular_file(data.path() / "general.json"));
    EXPECT_TRUE(fs::is_directory(data.path() / "general.json.bak"));
}

} // namespace
