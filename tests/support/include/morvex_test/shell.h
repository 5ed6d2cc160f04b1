#pragma once
// Running outside tools (compilers, emulators, scripts) from tests.

#include <string>

namespace morvex::test {

struct ShellResult {
    int status = -1;
    std::string output;
};

// Runs `command` in the shell; `output` holds its standard output and standard
// error together.
ShellResult run_shell(const std::string& command);

// Like run_shell, but `output` holds standard output only (standard error goes
// where the command redirects it).
ShellResult run_shell_stdout(const std::string& command);

} // namespace morvex::test
