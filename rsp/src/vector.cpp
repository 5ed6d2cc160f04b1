#include "rsp/vector.h"

namespace RSP {
namespace {

// The element a selector delivers to lane `lane`.
constexpr unsigned selected_element(unsigned selector, unsigned lane) {
    if (selector < 2) {
        return lane;
    }
    if (selector < 4) {
        return (lane & ~1u) | (selector & 1u);
    }
    if (selector < 8) {
        return (lane & ~3u) | (selector & 3u);
    }
    return selector - 8;
}

} // namespace

const std::array<std::array<uint8_t, 16>, 16>& r128::shuffle() {
    // Built on first use; the guard of a function-local static makes the first
    // use from several threads safe.
    static const std::array<std::array<uint8_t, 16>, 16> table = [] {
        std::array<std::array<uint8_t, 16>, 16> patterns{};
        for (unsigned selector = 0; selector < 16; selector++) {
            for (unsigned lane = 0; lane < 8; lane++) {
                const unsigned source = selected_element(selector, lane);
                patterns[selector][2 * lane] = static_cast<uint8_t>(2 * source);
                patterns[selector][2 * lane + 1] = static_cast<uint8_t>(2 * source + 1);
            }
        }
        return patterns;
    }();
    return table;
}

} // namespace RSP
