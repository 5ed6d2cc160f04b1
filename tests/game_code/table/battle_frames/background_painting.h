#pragma once
// The first things a battle frame draws: the colour clear, the background
// layers at the camera's scroll (their keyed colour left out) and the fog
// colour below them.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

void paint_background(ExpectedFrame& frame, uint8_t* rdram);

} // namespace quellmar::test
