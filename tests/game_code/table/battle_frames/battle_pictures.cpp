// A battle frame in its drawing order: the colour clear, the background
// layers and the fog below them, the HUD, the floor, the motion trails behind
// the fighters, the models, the trails in front of them, then the fade and the
// drain quads over everything.
#include "battle_pictures.h"

#include "background_painting.h"
#include "floor_painting.h"
#include "game_common/memory.h"
#include "game_kernel/memory_map.h"
#include "hud_painting.h"
#include "model_painting.h"
#include "screen_quads.h"
#include "trail_painting.h"

namespace quellmar::test {

namespace {

// A frame that clears only the rows above its background layers leaves the
// rows below everything it draws as an older frame drew them: the winner's
// outro, whose camera puts the bottom rows nearer than the floor's nearest
// cells. Any other pixel no shape covers is a fault.
void leave_rows_below(ExpectedFrame& frame, uint8_t* rdram) {
    if (read(rdram, kernel::partial_clear) == 0) return;
    const int first = frame.lowest_painted_row() + 1;
    frame.leave(0, first, frame_width, frame_height - first,
                "the rows below the floor's nearest cells, which a partial clear does not reach");
}

} // namespace

ExpectedFrame battle_frame(uint8_t* rdram) {
    ExpectedFrame frame;
    paint_background(frame, rdram);
    paint_hud(frame, rdram);
    paint_floor(frame, rdram);
    paint_trails(frame, rdram, false);
    paint_models(frame, rdram);
    paint_trails(frame, rdram, true);
    paint_screen_quads(frame, rdram);
    leave_rows_below(frame, rdram);
    return frame;
}

} // namespace quellmar::test
