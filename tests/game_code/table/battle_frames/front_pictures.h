#pragma once
// The front screens' pictures (see front_pictures.cpp).

#include <cstdint>

#include "expected_frame.h"

namespace quellmar::test {

ExpectedFrame title_frame(uint8_t* rdram);
ExpectedFrame flash_frame(uint8_t* rdram);
ExpectedFrame menu_frame(uint8_t* rdram);
ExpectedFrame selection_frame(uint8_t* rdram);

} // namespace quellmar::test
