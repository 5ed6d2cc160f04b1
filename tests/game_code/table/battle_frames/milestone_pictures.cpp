#include "milestone_pictures.h"

#include "battle_pictures.h"
#include "front_pictures.h"

namespace quellmar::test {

ExpectedFrame frame_of(const std::vector<Region>& regions) {
    ExpectedFrame frame;
    for (const Region& region : regions) {
        frame.fill(region.left, region.top, region.right - region.left + 1, region.bottom - region.top + 1,
                   frame.shape(region.what, region.tolerance, true), ColourRange::of(region.colour));
    }
    return frame;
}

std::vector<MilestonePicture> milestone_pictures() {
    return {
        {"title-shown", [](uint8_t* rdram) { return frame_of(title_picture(rdram)); }},
        {"white-flash", [](uint8_t* rdram) { return frame_of(flash_picture(rdram)); }},
        {"main-menu-shown", [](uint8_t* rdram) { return frame_of(menu_picture(rdram)); }},
        {"player-selection-shown", [](uint8_t* rdram) { return frame_of(selection_picture(rdram)); }},
        {"battle-fading-in", battle_frame},
        {"battle-shown", battle_frame},
        {"spark-shown", battle_frame},
        {"trail-shown", battle_frame},
        {"dust-shown", battle_frame},
        {"winner-announced", battle_frame},
        {"next-round-shown", battle_frame},
    };
}

} // namespace quellmar::test
