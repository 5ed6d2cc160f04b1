#pragma once
// The battle's pictures (see battle_pictures.cpp).

#include <cstdint>
#include <vector>

#include "milestone_pictures.h"

namespace quellmar::test {

std::vector<Region> battle_fading_in_picture(uint8_t* rdram);
std::vector<Region> battle_picture(uint8_t* rdram);
std::vector<Region> spark_picture(uint8_t* rdram);
std::vector<Region> trail_picture(uint8_t* rdram);
std::vector<Region> dust_picture(uint8_t* rdram);
std::vector<Region> winner_picture(uint8_t* rdram);
std::vector<Region> next_round_picture(uint8_t* rdram);

} // namespace quellmar::test
