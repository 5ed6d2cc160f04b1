#pragma once
// The stage grid's cells (the floor): the cartridge's cell model under the
// grid's fixed-point matrix and the frame's view and projection, textured
// with the cell's texels; it writes depth without comparing it.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

void paint_floor(ExpectedFrame& frame, uint8_t* rdram);

} // namespace quellmar::test
