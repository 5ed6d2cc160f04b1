#pragma once
// The frame's models, in the order of its sorted draw list: each node's
// triangles through its Turbo3D state's matrix, tested against and written
// to the frame's depth as the state's modes say, textured with the texels the
// cartridge's model files hold where the texture coordinates put them.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

void paint_models(ExpectedFrame& frame, uint8_t* rdram);

} // namespace quellmar::test
