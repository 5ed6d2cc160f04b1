#pragma once
// What the window shows of a frame: each pixel a blend of its own colour and
// those of the pixels around it. The presentation's filter mixes a pixel a
// little with its neighbours, and the window shows the queue's own drawing of
// the frame, whose edges may lie up to a pixel from those of the drawing
// written back to RDRAM. Within the rounding of the window's 8-bit channels.

#include <vector>

#include "expected_frame.h"

namespace quellmar::test {

inline constexpr int window_rounding = 2;

// What the target holds at a pixel whose five bits a channel the colour
// image keeps: those bits followed by any three.
ColourRange kept_colour(const Rgb& written);

// Whether `shown` is a blend of the colours (the sum of w_i colour_i, the
// w_i not negative and adding up to 1), each colour anywhere in its range,
// each channel within `tolerance`.
bool blend_of(const Rgb& shown, const std::vector<ColourRange>& colours, int tolerance);

} // namespace quellmar::test
