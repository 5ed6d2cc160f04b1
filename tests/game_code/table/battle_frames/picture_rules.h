#pragma once
// Colours as the frame holds them.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

// Colours the painters know exactly (fills, copied pictures, texels as they
// are): no slack, since the colour image is checked at its own five bits.
inline constexpr int plain = 0;

// Every Turbo3D draw of the game (models, trails, the screen's quads): its
// states' other modes never set the RGB dither field, which thus stays at the
// magic square.
inline constexpr Dither state_dither = Dither::magic_square;

// The fill colour of 8-bit channels: five bits a channel.
Rgb fill_colour(const uint8_t rgb[3]);

} // namespace quellmar::test
