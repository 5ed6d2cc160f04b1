#pragma once
// A developer warning that the display-list front end attaches to a suspicious
// command; the developer tools list them per workload.

#include <cstdint>
#include <string>

namespace Vesk {

struct CommandWarning {
    uint32_t kind = 0;
    std::string message;
    uint32_t index = 0;

    // A warning whose message is the whole printf-style formatted text; the
    // caller fills the other fields.
    static CommandWarning format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace Vesk
