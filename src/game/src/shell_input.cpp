/*
 * Provides the single process-wide ShellInput, created on first use.
 */
#include "shell_input.h"

namespace morvex {

ShellInput& shell_input() {
    static ShellInput* input = new ShellInput;
    return *input;
}

} // namespace morvex
