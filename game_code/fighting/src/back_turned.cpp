// The back-turned test: a fighter's back is turned when its heading lies less
// than a quarter turn from its away heading.

#include "fighter_records.h"
#include "game_models/functions.h"
#include "headings.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr uint32_t object_back_test_off = 0x800000;

} // namespace

// player_check_func_2 (fighter object): v0 = 1 when the back is turned. A
// difference of exactly a quarter turn counts as facing for both players.
extern "C" void player_check_func_2(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if ((read(rdram, object, game_object::flags) & object_back_test_off) != 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t index = index_of(rdram, record_of(rdram, object));
    const int32_t difference = static_cast<int32_t>(
        call_game(rdram, ctx, angle_diff, axis_angle(rdram), heading_of(rdram, object)));
    const int32_t d = static_cast<int32_t>(call_game(rdram, ctx, abs_morvex, difference));
    const bool turned = index == 0 ? d < quarter_turn : d > quarter_turn;
    return_u32(ctx, turned ? 1 : 0);
}
