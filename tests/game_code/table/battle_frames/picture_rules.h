#pragma once
// What the game's rules and the cartridge's records say a frame shows, piece
// by piece: regions of one colour for the pictures the milestones check,
// worked out from the game's memory at the milestone's controller read.

#include <cstdint>
#include <string>

#include "frame_geometry.h"
#include "game_test/battle_stage.h"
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
// A colour seen through a quad of `over` at alpha `alpha` (0 to 255).
Rgb blend(Rgb over, Rgb under, int alpha);

// The pixels of a rectangle but its outermost ones: the window's picture
// blends a shape's edge pixels with their neighbours (a side of one or two
// pixels is kept whole).
Region block(const std::string& what, int left, int top, int width, int height, Rgb colour, int tolerance = plain);
// The pixels within `margin` of a projected point.
Region around(const std::string& what, ScreenPoint centre, int margin, Rgb colour, int tolerance = plain);
// The region showing a patterned texture in shades of `colour` (RGBA5551):
// anything from the colour down to half of it.
Region shaded(Region region, uint16_t colour);

// The stage pictures as the background layers show them: the top row on the
// screen, and the colour of a screen column (scrolled with the camera).
int layer_top(uint8_t* rdram, const StagePicture& picture);
Rgb layer_colour(uint8_t* rdram, const StagePicture& picture, int x);
// A screen column of width `width` from `from` that lies inside one stripe of
// the picture, away from its edges.
int column_inside_stripe(uint8_t* rdram, const StagePicture& picture, int from, int width);

// The fighter of a side: its game object.
uint32_t fighter_object(uint8_t* rdram, uint32_t side);
WorldPoint position_of(uint8_t* rdram, uint32_t object);

} // namespace quellmar::test
