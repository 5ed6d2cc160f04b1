#pragma once
// The battle HUD as the fighters and the round say it looks: the clock's
// digits, the health bars cropped by health (their lost part showing what
// lies below), the markers of rounds won, the portraits and the fixed
// elements.

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

void paint_hud(ExpectedFrame& frame, uint8_t* rdram);

} // namespace quellmar::test
