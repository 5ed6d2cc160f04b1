#pragma once
// The pictures a run of the whole game checks at its milestones: the frame
// each is expected to show, worked out from the game's memory at the
// controller read where the milestone was reached, which holds the state the
// frame before that read was drawn from, and the shapes the milestone shows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "expected_frame.h"

namespace quellmar::test {

struct MilestonePicture {
    std::string milestone;
    std::function<ExpectedFrame(uint8_t* rdram)> expect;
    // Shapes the milestone cannot be right without: each must be checked.
    std::vector<std::string> shows;
};

std::vector<MilestonePicture> milestone_pictures();

} // namespace quellmar::test
