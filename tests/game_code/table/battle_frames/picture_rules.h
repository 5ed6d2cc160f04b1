#pragma once
// Colours as the frame holds them, and the regions of one colour the front
// screens' pictures are made of.

#include <cstdint>
#include <string>

#include "milestone_pictures.h"

namespace quellmar::test {

// Colours the frame takes as they are (fills, copied pictures, point-sampled
// textures): the colour image in RDRAM holds five bits a channel, and the
// renderer's dither noise may move a pixel by one step of them (8), in RDRAM
// and in the window alike.
inline constexpr int plain = 12;
// Colours through the blender: its 8-bit arithmetic, then the dither.
inline constexpr int blended = 16;

Rgb colour_of(uint16_t rgba5551);
// The fill colour of 8-bit channels: five bits a channel.
Rgb fill_colour(const uint8_t rgb[3]);

// The pixels of a rectangle but its outermost ones: the window's picture
// blends a shape's edge pixels with their neighbours (a side of one or two
// pixels is kept whole).
Region block(const std::string& what, int left, int top, int width, int height, Rgb colour, int tolerance = plain);

} // namespace quellmar::test
