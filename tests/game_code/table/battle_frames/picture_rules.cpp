#include "picture_rules.h"

namespace quellmar::test {

Rgb colour_of(uint16_t rgba5551) { return rgb_of_rgba16(rgba5551); }

Rgb fill_colour(const uint8_t rgb[3]) {
    return colour_of(static_cast<uint16_t>((rgb[0] >> 3) << 11 | (rgb[1] >> 3) << 6 | (rgb[2] >> 3) << 1 | 1));
}

} // namespace quellmar::test
