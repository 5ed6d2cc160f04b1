#include "vesk_base/vesk_command_warning.h"

#include <cstdarg>
#include <cstdio>

namespace Vesk {

CommandWarning CommandWarning::format(const char* fmt, ...) {
    CommandWarning warning;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (length > 0) {
        // The string keeps room for the terminator past size(), so the second
        // pass writes the whole text.
        warning.message.resize(size_t(length));
        std::vsnprintf(warning.message.data(), size_t(length) + 1, fmt, args);
    }
    va_end(args);
    return warning;
}

} // namespace Vesk
