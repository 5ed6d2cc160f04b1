// A battle frame in its drawing order: the colour clear, the background
// layers and the fog below them, the HUD, the floor, the motion trails, the
// models, then the fade and the drain quads over everything.
#include "battle_pictures.h"

#include <string>

#include "background_painting.h"
#include "game_common/memory.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "hud_painting.h"
#include "floor_painting.h"
#include "model_painting.h"
#include "screen_quads.h"
#include "trail_painting.h"

namespace quellmar::test {

namespace {

// The workers of the screen's fades, which draw the fade quad each frame
// until their step is done.
constexpr uint32_t fade_workers[] = {kernel::address_of::enter_black_countdown, kernel::address_of::enter_fade_in,
                                     kernel::address_of::start_exit_fade,       kernel::address_of::exit_fade_active,
                                     kernel::address_of::exit_fade_active_no_audio, kernel::address_of::exit_fade_wait};
constexpr uint32_t step_done = 0x10;

bool fading(uint8_t* rdram) {
    for (uint32_t object = read(rdram, kernel::object_list); object != 0;
         object = read(rdram, object, kernel::game_object::next)) {
        const uint32_t update = read(rdram, object, kernel::game_object::update);
        if ((read(rdram, object, kernel::game_object::flags) & step_done) != 0) continue;
        for (uint32_t worker : fade_workers) {
            if (update == worker) return true;
        }
    }
    return false;
}

void paint_fade(ExpectedFrame& frame, uint8_t* rdram) {
    if (fading(rdram)) paint_screen_quad(frame, rdram, "fade", drawn_quad(rdram, kernel::screen_quads.address), true);
}

} // namespace

ExpectedFrame battle_frame(uint8_t* rdram) {
    ExpectedFrame frame;
    paint_background(frame, rdram);
    paint_hud(frame, rdram);
    paint_floor(frame, rdram);
    paint_trails(frame, rdram);
    paint_models(frame, rdram);
    paint_fade(frame, rdram);
    paint_drain_quads(frame, rdram);
    return frame;
}

} // namespace quellmar::test
