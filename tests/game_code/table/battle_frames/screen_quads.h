#pragma once
// The quads the game draws in screen coordinates over everything else of a
// frame: the full-screen quad of the fades and of the white flash, and the
// bars' drain quads. They share one Turbo3D state, whose render mode the last
// quad of a frame set for all of them, and go through the frame's deferred
// list, in the order they came. Each keeps a block of four vertices (x and y
// in quarter pixels, a colour with its alpha) per framebuffer.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

void paint_screen_quads(ExpectedFrame& frame, uint8_t* rdram);

} // namespace quellmar::test
