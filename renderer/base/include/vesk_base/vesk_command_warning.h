#pragma once
// A developer warning that the display-list front end attaches to a suspicious
// command; the developer tools list them per workload.

#include <cstdint>
#include <string>

namespace Vesk {

struct CommandWarning {
    enum Kind : uint32_t {
        // index: the load operation.
        LoadOperation = 0,
        // index: the tile in the workload's draw-call tiles.
        TextureTile = 1,
        // The draw call at pairIndex, projectionIndex and index (its game call).
        DrawCall = 2,
    };

    uint32_t kind = 0;
    std::string message;
    uint32_t index = 0;
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;

    // A warning whose message is the whole printf-style formatted text; the
    // caller fills the other fields.
    static CommandWarning format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace Vesk
