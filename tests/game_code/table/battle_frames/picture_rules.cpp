#include "picture_rules.h"

namespace quellmar::test {

Rgb colour_of(uint16_t rgba5551) { return rgb_of_rgba16(rgba5551); }

Rgb fill_colour(const uint8_t rgb[3]) {
    return colour_of(static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 3) << 6 | (rgb[2] >> 3) << 1 | 1));
}

Region block(const std::string& what, int left, int top, int width, int height, Rgb colour, int tolerance) {
    // A shape of a few pixels across is all edge: it is kept whole that way.
    constexpr int edge = 2;
    const int inset_x = width > 2 * edge ? edge : 0;
    const int inset_y = height > 2 * edge ? edge : 0;
    return {what, left + inset_x, top + inset_y, left + width - 1 - inset_x, top + height - 1 - inset_y, colour,
            tolerance};
}

} // namespace quellmar::test
