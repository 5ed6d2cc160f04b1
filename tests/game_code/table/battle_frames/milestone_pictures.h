#pragma once
// The pictures a run of the whole game checks at its milestones: the frame
// each is expected to show, worked out from the game's memory at the
// controller read where the milestone was reached, which holds the state the
// frame before that read was drawn from.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "expected_frame.h"
#include "frame_image.h"

namespace quellmar::test {

struct Region {
    std::string what;
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive, in N64 pixels
    Rgb colour;
    int tolerance = 0; // per channel
};

// The regions as the shapes of a frame; what they leave is not checked.
ExpectedFrame frame_of(const std::vector<Region>& regions);

struct MilestonePicture {
    std::string milestone;
    std::function<ExpectedFrame(uint8_t* rdram)> expect;
};

std::vector<MilestonePicture> milestone_pictures();

} // namespace quellmar::test
