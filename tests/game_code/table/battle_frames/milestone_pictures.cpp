/*
 * Pairs each milestone a run reaches with the painter that works out its expected frame from
 * memory and with the shapes that must be checked. The front screens each have their own painter,
 * and every battle milestone shares battle_frame and differs only in its required shapes.
 */
#include "milestone_pictures.h"

#include "battle_pictures.h"
#include "front_pictures.h"

namespace quellmar::test {

std::vector<MilestonePicture> milestone_pictures() {
    const std::vector<std::string> fighters = {"fighter 1", "fighter 2"};
    // `names` is taken by value, so each call appends to a copy and leaves `fighters` as it is.
    const auto with = [](std::vector<std::string> names, const std::string& more) {
        names.push_back(more);
        return names;
    };
    // Winner-announced requires fighter 1 alone, and the two round calls require the same shape
    // name.
    return {
        {"title-shown", title_frame, {"colour clear"}},
        {"white-flash", flash_frame, {"colour clear", "fade"}},
        {"main-menu-shown", menu_frame, {"background", "title element"}},
        {"player-selection-shown", selection_frame, {"background", "elements"}},
        {"battle-fading-in", battle_frame, with(fighters, "fade")},
        {"battle-shown", battle_frame, with(fighters, "the round's call")},
        {"spark-shown", battle_frame, with(fighters, "hit spark")},
        {"trail-shown", battle_frame, with(fighters, "player 1's trail")},
        {"dust-shown", battle_frame, with(fighters, "dust")},
        {"winner-announced", battle_frame, {"fighter 1", "the winner's message"}},
        {"next-round-shown", battle_frame, with(fighters, "the round's call")},
    };
}

} // namespace quellmar::test
