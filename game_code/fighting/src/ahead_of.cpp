/*
 * Finds the point ahead of an object by rotating (0, 0, -distance) in guest stack memory through
 * the game's math_rotate_vector, and moves a victim there.
 */
#include "ahead_of.h"

#include "fighter_records.h"
#include "game_models/functions.h"
#include "headings.h"

namespace quellmar::fighting {

PlanarOffset ahead_of(uint8_t* rdram, morvex_context* ctx, uint32_t object, int32_t distance) {
    // The vector sits in a guest stack frame because the game routine is handed its RDRAM address.
    GuestFrame frame(ctx, 0x20);
    const uint32_t vector = frame.local(0x10);
    write_s32(rdram, vector, 0);
    write_s32(rdram, vector + 4, 0);
    write_s32(rdram, vector + 8, -distance);
    call_game(rdram, ctx, math_rotate_vector, vector, object + game_object::angles.offset);
    // The rotated y component is discarded; only the horizontal plane is kept.
    return {read_s32(rdram, vector), read_s32(rdram, vector + 8)};
}

void hold_in_front(uint8_t* rdram, morvex_context* ctx, uint32_t holder, uint32_t victim, int32_t distance) {
    const PlanarOffset offset = ahead_of(rdram, ctx, holder, distance);
    write(rdram, victim, game_object::position[0], read(rdram, holder, game_object::position[0]) + offset.x);
    write(rdram, victim, game_object::position[2], read(rdram, holder, game_object::position[2]) + offset.z);
    set_yaw(rdram, victim, turned_around(read(rdram, holder, yaw)));
}

} // namespace quellmar::fighting
