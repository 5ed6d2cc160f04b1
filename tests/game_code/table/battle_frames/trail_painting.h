#pragma once
// The fighters' motion trails: the triangles of each segment the frame drew,
// their vertices in world space through the frame's view and projection,
// shaded by their colours and blended by their alpha over what lies below.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

// The segments behind the fighters (drawn before the models) or in front of
// them (drawn after).
void paint_trails(ExpectedFrame& frame, uint8_t* rdram, bool in_front);

} // namespace quellmar::test
