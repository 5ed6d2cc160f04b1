#pragma once
// Running outside tools (compilers, emulators, scripts) from tests.

#include <string>
#include <vector>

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

// Runs a Python 3 script with `arguments` (quoted one by one); returns its exit
// status, with its output (standard output and error) in `output` when given.
int run_python(const std::string& script, const std::vector<std::string>& arguments, std::string* output = nullptr);

} // namespace morvex::test
