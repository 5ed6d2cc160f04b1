#pragma once
// Running a piece of a test in a forked copy of the test program, for work
// that may end its process (a fatal error, a crash, a sanitizer report): the
// parent gets the exit status and everything the child wrote.

#include "morvex_test/shell.h"

#include <functional>

namespace morvex::test {

// Runs `body` in a child process, which ends with status 0 if `body` returns;
// `output` holds the child's standard output and standard error together.
ShellResult run_forked(const std::function<void()>& body);

} // namespace morvex::test
