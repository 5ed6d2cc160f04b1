/*
 * Prints a printf-style message on standard error and returns false.
 */
#include "pryne_report.h"

#include <cstdarg>
#include <cstdio>

namespace pryne {

bool fail(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stderr, format, arguments);
    va_end(arguments);
    return false;
}

} // namespace pryne
