#pragma once
// The pictures a run of the whole game checks at its milestones: regions of
// the frame and the colour each must hold, worked out from the game's memory
// at the controller read where the milestone was reached, which holds the
// state the frame before that read was drawn from.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "frame_image.h"

namespace quellmar::test {

struct Region {
    std::string what;
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive, in N64 pixels
    Rgb colour;
    int tolerance = 0; // per channel
    // Shapes of a few pixels across are checked in RDRAM only: the window's
    // picture blends their edge pixels with their neighbours.
    bool in_window = true;
    // When set, each channel may lie anywhere between colour's and this one's:
    // the shades of a patterned texture, the gradient of a stripe.
    std::optional<Rgb> colour_to = std::nullopt;
};

struct MilestonePicture {
    std::string milestone;
    std::function<std::vector<Region>(uint8_t* rdram)> expect;
};

std::vector<MilestonePicture> milestone_pictures();

// "ok", or the first wrong pixel and how many of the region's are wrong.
std::string compare_region(const FrameImage& image, const Region& region);

} // namespace quellmar::test
