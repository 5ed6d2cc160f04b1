#include "milestone_pictures.h"

#include <cstdio>

#include "game_test/battle_script.h"

namespace quellmar::test {

std::string compare_region(const FrameImage& image, const Region& region) {
    uint32_t wrong = 0;
    uint32_t compared = 0;
    char first[160] = {};
    for (int y = region.top; y <= region.bottom; y++) {
        for (int x = region.left; x <= region.right; x++) {
            compared++;
            const Rgb got = image.at(x, y);
            if (near(got, region.colour, region.tolerance)) continue;
            if (wrong++ == 0) {
                std::snprintf(first, sizeof(first), "pixel %d, %d has %d %d %d, expected %d %d %d", x, y, got.r,
                              got.g, got.b, region.colour.r, region.colour.g, region.colour.b);
            }
        }
    }
    if (wrong == 0) return "ok";
    return std::string(first) + " (" + std::to_string(wrong) + " of " + std::to_string(compared) + " wrong)";
}

std::vector<MilestonePicture> milestone_pictures() {
    std::vector<MilestonePicture> pictures;
    for (const Milestone& milestone : battle_script().milestones) {
        pictures.push_back({milestone.name, [](uint8_t*) { return std::vector<Region>{}; }});
    }
    return pictures;
}

} // namespace quellmar::test
