#pragma once
// How code that cannot go on ends the process, from whichever thread met the
// fault: translated code's traps, the runtime's stops, the game code's guards.
//
// The line is flushed before the end: standard output held in a pipe or a file
// keeps what it is given until a flush, and nothing flushes it afterwards. The
// process then ends at once, without static destructors or exit handlers:
// those would run while the runtime's other threads still run, and destroying
// a thread object whose thread still runs aborts the process, taking the line
// and the status with it. Other streams are not flushed, as with any immediate
// end.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace morvex {

// Writes the formatted line to `stream`, flushes it and ends the process with
// `status`.
[[noreturn, gnu::format(printf, 3, 4)]] inline void stop_with_line(std::FILE* stream, int status, const char* format,
                                                                   ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stream, format, arguments);
    va_end(arguments);
    std::fflush(stream);
    std::_Exit(status);
}

} // namespace morvex
