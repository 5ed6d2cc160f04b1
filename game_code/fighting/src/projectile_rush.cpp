// The projectile rush: the fighter captures the distance to the opponent,
// starts its projectiles and, one frame before the state's end, moves that far
// forward.

#include "ahead_of.h"
#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t late_character = 1;
constexpr int16_t late_frame = 50;

} // namespace

// player_trans_func_20 (fighter object).
extern "C" void player_trans_func_20(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, p, player_record::character) == late_character && read(rdram, object, frame) > late_frame) {
        call_game(rdram, ctx, projectile_spawn_at_frame, object);
        then(rdram, object, address_of::projectile_spawn_at_frame);
        return;
    }
    write(rdram, rush_distances[index_of(rdram, p)], read(rdram, models::pair_distance));
    call_game(rdram, ctx, player_action_init_projectiles, object);
    then(rdram, object, address_of::func_8003208C);
}

// func_8003208C (fighter object), every frame: the move forward, and the
// projectiles of the frame.
extern "C" void func_8003208C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, object, frame) + 1 == read(rdram, playing_state(rdram, p), combat_state_record::last_frame)) {
        const PlanarOffset offset = ahead_of(rdram, ctx, object, read(rdram, rush_distances[index_of(rdram, p)]));
        write(rdram, object, game_object::position[0], read(rdram, object, game_object::position[0]) + offset.x);
        write(rdram, object, game_object::position[2], read(rdram, object, game_object::position[2]) + offset.z);
        then(rdram, object, address_of::projectile_spawn_at_frame);
    }
    call_game(rdram, ctx, projectile_spawn_at_frame, object);
}
