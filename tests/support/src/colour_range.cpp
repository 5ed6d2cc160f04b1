/*
 * Keeps per-channel low and high bounds of RGB colours. of gives a range of one colour. widen
 * grows it to cover another range, so (10,20,30) widened by (5,25,30) gives low (5,20,30) and high
 * (10,25,30).
 */
#include "morvex_test/colour_range.h"

#include <algorithm>

namespace morvex::test {

ColourRange ColourRange::of(Rgb colour) {
    const Channels c{double(colour.r), double(colour.g), double(colour.b)};
    return {c, c};
}

void ColourRange::widen(const ColourRange& other) {
    for (size_t k = 0; k < 3; k++) {
        low[k] = std::min(low[k], other.low[k]);
        high[k] = std::max(high[k], other.high[k]);
    }
}

} // namespace morvex::test
