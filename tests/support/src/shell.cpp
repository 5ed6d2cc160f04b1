/*
 * Runs shell commands for tests through popen and captures their output and exit status. It also
 * runs Python scripts by writing them to a temporary file. Every argument is single-quoted, so the
 * shell passes it on unchanged.
 */
#include "morvex_test/shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "morvex_test/temp_folder.h"

namespace morvex::test {

namespace {

std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        // Each quote closes the string, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

ShellResult run_shell_stdout(const std::string& command) {
    ShellResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        result.output = "popen failed";
        return result;
    }
    std::array<char, 4096> chunk;
    size_t count;
    while ((count = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), count);
    }
    int status = pclose(pipe);
    // A command ended by a signal reports -1 instead of an exit code.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// stderr is merged into the captured output.
ShellResult run_shell(const std::string& command) { return run_shell_stdout(command + " 2>&1"); }

int run_python(const std::string& script, const std::vector<std::string>& arguments, std::string* output) {
    // The script file is removed when the function returns, after the command has finished.
    TempFolder folder;
    std::filesystem::path file = folder.write("script.py", script);
    std::string command = "python3 " + shell_quote(file.string());
    for (const std::string& argument : arguments) {
        command += " " + shell_quote(argument);
    }
    ShellResult result = run_shell(command);
    if (output != nullptr) {
        *output = result.output;
    }
    return result.status;
}

} // namespace morvex::test
