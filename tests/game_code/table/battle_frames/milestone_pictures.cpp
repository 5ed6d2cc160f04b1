#include "milestone_pictures.h"

#include <cstdio>

#include "battle_pictures.h"
#include "front_pictures.h"

namespace quellmar::test {

std::string compare_region(const FrameImage& image, const Region& region) {
    uint32_t wrong = 0;
    uint32_t compared = 0;
    char first[160] = {};
    for (int y = region.top; y <= region.bottom; y++) {
        for (int x = region.left; x <= region.right; x++) {
            compared++;
            const Rgb got = image.at(x, y);
            const Rgb to = region.colour_to.value_or(region.colour);
            if (between(got, region.colour, to, region.tolerance)) continue;
            if (wrong++ == 0) {
                std::snprintf(first, sizeof(first), "pixel %d, %d has %d %d %d, expected %d %d %d to %d %d %d", x, y,
                              got.r, got.g, got.b, region.colour.r, region.colour.g, region.colour.b, to.r, to.g, to.b);
            }
        }
    }
    if (compared == 0) return "an empty region";
    if (wrong == 0) return "ok";
    return std::string(first) + " (" + std::to_string(wrong) + " of " + std::to_string(compared) + " wrong)";
}

std::vector<MilestonePicture> milestone_pictures() {
    return {
        {"title-shown", title_picture},
        {"white-flash", flash_picture},
        {"main-menu-shown", menu_picture},
        {"player-selection-shown", selection_picture},
        {"battle-fading-in", battle_fading_in_picture},
        {"battle-shown", battle_picture},
        {"spark-shown", spark_picture},
        {"trail-shown", trail_picture},
        {"dust-shown", dust_picture},
        {"winner-announced", winner_picture},
        {"next-round-shown", next_round_picture},
    };
}

} // namespace quellmar::test
