#pragma once
// The front screens' pictures (see front_pictures.cpp).

#include <cstdint>
#include <vector>

#include "milestone_pictures.h"

namespace quellmar::test {

std::vector<Region> title_picture(uint8_t* rdram);
std::vector<Region> flash_picture(uint8_t* rdram);
std::vector<Region> menu_picture(uint8_t* rdram);
std::vector<Region> selection_picture(uint8_t* rdram);

} // namespace quellmar::test
