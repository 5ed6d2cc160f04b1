#include "morvex_test/shell.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

namespace morvex::test {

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
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

ShellResult run_shell(const std::string& command) { return run_shell_stdout(command + " 2>&1"); }

} // namespace morvex::test
