#pragma once
// Running the program itself from a test, and checking the pictures it writes.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pellnor::test {

struct ProgramRun {
    int status = -1; // exit status, -1 when it did not exit normally
    std::string output;
};

// Starts the program with the arguments, its standard output and error going
// to `log`. Each environment entry "NAME=value" replaces that variable, a bare
// "NAME" removes it. posix_spawn, because the test process has other threads
// and a forked copy of it may only call exec. -1 when it could not start.
pid_t spawn_program(const std::filesystem::path& log, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment);

// Waits for the program's end, with SIGINT every 250 ms when `interrupt` is set
// (SDL turns it into a close request). The deadline only turns a program that
// never ends into a failure that shows its output: after 60 s it is killed.
ProgramRun finish_program(pid_t child, const std::filesystem::path& log, bool interrupt);

// "<width> <height> <bit depth> <colour type>" of a PNG file read whole by
// Python (signature, every chunk's CRC, the inflated image's size), or what
// Python said when it is not a sound PNG.
std::string png_summary(const std::filesystem::path& path);

} // namespace pellnor::test
