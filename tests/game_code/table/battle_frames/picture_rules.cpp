/*
 * Rounds 8-bit channels to the colour image's five bits through RGBA16.
 */
#include "picture_rules.h"

namespace quellmar::test {

Rgb fill_colour(const uint8_t rgb[3]) { return rgb_of_rgba16(rgba16_of({rgb[0], rgb[1], rgb[2]})); }

} // namespace quellmar::test
