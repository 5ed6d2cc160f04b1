#pragma once

#include <source_location>

namespace pellnor {

// Ends the process with status 1 from a fatal start-up failure of the shell
// (SDL, window, audio device), logging the caller's location.
[[noreturn]] void exit_error(std::source_location where = std::source_location::current());

} // namespace pellnor
