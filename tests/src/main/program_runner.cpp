/*
 * Launches the program as a child process and collects its result for the harness tests.
 * spawn_program builds the child's environment from the parent's with the changes applied, sends
 * its stdout and stderr to a log file, and returns the pid, or -1 if the spawn fails.
 * finish_program waits up to 60 seconds, optionally sending SIGINT at each poll, kills a child
 * that is still running, and returns the exit code with the log's text. png_summary runs an
 * embedded Python checker on a PNG and returns what it prints.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

#include "morvex_test/shell.h"

namespace pellnor::test {
namespace {

namespace fs = std::filesystem;

// An entry without '=' is a name on its own: find gives npos, so substr keeps the whole string,
// e.g. "SDL_AUDIODRIVER".
std::string name_of(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

// Each change drops every inherited entry of the same name, and only changes containing '=' are
// added back. So {"APP_FOLDER_PATH=/d", "SDL_AUDIODRIVER"} replaces the first variable and removes
// the second.
std::vector<std::string> program_environment(const std::vector<std::string>& changes) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; entry++) {
        bool changed = false;
        for (const std::string& change : changes) changed = changed || name_of(*entry) == name_of(change);
        if (!changed) environment.emplace_back(*entry);
    }
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    return environment;
}

// Checks the signature and each chunk's CRC, then that the inflated IDAT data holds height rows,
// each one filter byte plus width*channels*depth/8 bytes. For width 100, colour type 2 and depth 8
// that is 301 bytes a row. It prints "width height depth colour".
constexpr const char* png_checker = R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
if data[:8] != b'\x89PNG\r\n\x1a\n': sys.exit('no PNG signature')
position, image, header = 8, b'', None
while position < len(data):
    length, kind = struct.unpack('>I4s', data[position:position + 8])
    body = data[position + 8:position + 8 + length]
    (crc,) = struct.unpack('>I', data[position + 8 + length:position + 12 + length])
    if zlib.crc32(kind + body) != crc: sys.exit('bad CRC in ' + kind.decode())
    if kind == b'IHDR': header = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT': image += body
    position += 12 + length
    if kind == b'IEND': break
width, height, depth, colour = header
channels = {0: 1, 2: 3, 4: 2, 6: 4}[colour]
if len(zlib.decompress(image)) != height * (1 + width * channels * depth // 8): sys.exit('wrong image size')
print(width, height, depth, colour)
)";

} // namespace

pid_t spawn_program(const fs::path& log, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment_changes) {
    std::vector<std::string> environment = program_environment(environment_changes);
    std::vector<char*> envp;
    // envp and argv point into the strings of environment and words, so these must outlive the
    // posix_spawn call.
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = QUELLMAR_PROGRAM;
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // stderr duplicates the log's descriptor, so both streams land in one file in the order they
    // are written.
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
    pid_t child = -1;
    // posix_spawn does no PATH search, so QUELLMAR_PROGRAM must be a usable path as given.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return spawned == 0 ? child : -1;
}

ProgramRun finish_program(pid_t child, const fs::path& log, bool interrupt) {
    ProgramRun run;
    if (child < 0) {
        run.output = "posix_spawn failed";
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool ended = false;
    // waitpid with WNOHANG returns 0 while the child runs; any other value ends the loop. With
    // interrupt set, SIGINT is sent again every 250 ms until the child exits.
    while (!(ended = waitpid(child, &status, WNOHANG) != 0) && std::chrono::steady_clock::now() < deadline) {
        if (interrupt) kill(child, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (!ended) {
        kill(child, SIGKILL);
        // Reaps the killed child so its status is collected.
        waitpid(child, &status, 0);
    }
    // The status is -1 for a killed child or one that did not exit normally.
    run.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    if (!ended) run.output += "\n[test] the program was still running after 60 s; killed\n";
    return run;
}

std::string png_summary(const fs::path& path) {
    std::string output;
    morvex::test::run_python(png_checker, {path.string()}, &output);
    return output;
}

} // namespace pellnor::test
