#pragma once
// The fighters' motion trails: the triangles of each segment the frame drew,
// their vertices in world space through the frame's view and projection,
// shaded by their colours and blended by their alpha over what lies below.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

void paint_trails(ExpectedFrame& frame, uint8_t* rdram);

} // namespace quellmar::test
