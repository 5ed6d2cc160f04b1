// The models the projectiles leave behind: they play their animation while
// fading by their step, and go at whichever end comes first.

#include "projectile_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

// projectile_fade_away (object).
extern "C" void projectile_fade_away(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int16_t next = static_cast<int16_t>(read(rdram, object, frame) + 1);
    write(rdram, object, frame, next);
    if (next >= frame_count_of(rdram, object)) {
        remove_object(rdram, object);
    }
    const int32_t alpha = read(rdram, object, game_object::alpha);
    const int32_t step = read(rdram, object, fade_away::step);
    if (alpha < step) {
        write(rdram, object, game_object::alpha, 0);
        remove_object(rdram, object);
    } else {
        write(rdram, object, game_object::alpha, static_cast<uint8_t>(alpha - step));
    }
}
