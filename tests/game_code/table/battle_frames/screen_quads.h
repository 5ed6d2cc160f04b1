#pragma once
// Translucent quads the game draws in screen coordinates over the whole
// frame: the fades and the bars' drain quads. Each keeps a block of four
// vertices (x and y in quarter pixels, a colour with its alpha) per
// framebuffer.

#include <cstdint>
#include <string>

#include "expected_frame.h"

namespace quellmar::test {

// The block of vertices the frame before the read was built with.
uint32_t drawn_quad(uint8_t* rdram, uint32_t quad);
// The quad's colour blended over what its rectangle covers; the pixels are
// the quad's in the check when it `owns` them, else still those of the
// shapes below.
void paint_screen_quad(ExpectedFrame& frame, uint8_t* rdram, const std::string& name, uint32_t vertices, bool owns);

} // namespace quellmar::test
