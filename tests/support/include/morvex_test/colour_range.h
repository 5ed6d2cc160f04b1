#pragma once
// Colours as the checks of drawn pixels take them: 8-bit channels, and the
// span of colours a pixel may hold where the hardware leaves it some slack.

#include <array>

namespace morvex::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};
// Channel k (0 red, 1 green, 2 blue).
inline int& channel(Rgb& colour, int k) { return k == 0 ? colour.r : k == 1 ? colour.g : colour.b; }
inline int channel(const Rgb& colour, int k) { return k == 0 ? colour.r : k == 1 ? colour.g : colour.b; }

// Red, green and blue in 8-bit steps, as reals.
using Channels = std::array<double, 3>;

// The colours a sample may hold: each channel between low and high.
struct ColourRange {
    Channels low, high;
    static ColourRange of(Rgb colour);
    void widen(const ColourRange& other);
};

} // namespace morvex::test
