#pragma once
// The battle's frames as the game's memory at a milestone's read and the
// cartridge's records say they look (see battle_pictures.cpp).

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

ExpectedFrame battle_frame(uint8_t* rdram);

} // namespace quellmar::test
