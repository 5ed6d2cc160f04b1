// The damage of a throw, applied once near the state's end (on the state task,
// or on the tracking task for throws whose victim lands apart), with the
// character's effects or projectiles on the throw's frames.

#include "fighter_records.h"

using namespace quellmar;
using namespace quellmar::fighting;

namespace {

constexpr int16_t lifting_character = 2;
constexpr int16_t lifted_opponent = 7;
constexpr int16_t projectile_character = 0;
constexpr int32_t lift_height = 100;

// The throw's damage: recorded as the latest hit and added to the run of hits
// (a new run when the footstep countdown had not run out); the victim loses
// the health outside practice mode.
void apply_throw_damage(uint8_t* rdram, uint32_t object, uint32_t p) {
    const int32_t damage = read(rdram, object, throw_damage);
    write(rdram, p, player_record::last_hit_damage, static_cast<int16_t>(damage));
    if (read(rdram, object, footstep_countdown) < 0) {
        write(rdram, p, player_record::combo_damage,
              static_cast<int16_t>(read(rdram, p, player_record::combo_damage) + static_cast<int16_t>(damage)));
    } else {
        write(rdram, p, player_record::combo_damage, static_cast<int16_t>(damage));
        write(rdram, object, footstep_countdown, -1);
    }
    if (read(rdram, modes::game_request) == practice_request) {
        return;
    }
    const uint32_t victim = object_of(rdram, opponent_of(rdram, p));
    const int32_t health = read(rdram, victim, game_object::health) - damage;
    write(rdram, victim, game_object::health, static_cast<int16_t>(health < 0 ? 0 : health));
}

} // namespace

// player_trans_func_19 (fighter object), every frame of the throw.
extern "C" void player_trans_func_19(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const int16_t last = read(rdram, playing_state(rdram, p), combat_state_record::last_frame);
    const int16_t f = read(rdram, object, frame);
    if (f + 1 == last) {
        apply_throw_damage(rdram, object, p);
    }
    const int16_t character = read(rdram, p, player_record::character);
    if (character == lifting_character) {
        const int16_t opponent =
            read(rdram, settings_of(1u - index_of(rdram, p)), modes::player_settings_record::character);
        write(rdram, object, height, opponent == lifted_opponent && f < last - 1 ? lift_height : 0);
        call_game(rdram, ctx, func_80031D4C, object);
    } else if (character == projectile_character) {
        call_game(rdram, ctx, projectile_spawn_at_frame, object);
    } else if (read(rdram, throw_effect_lists[static_cast<uint32_t>(character)]) != 0) {
        call_game(rdram, ctx, func_80031D4C, object);
    }
}

// func_800301FC (fighter object): the tracking task's callback during such a
// throw: the damage two frames before the end, then tracking again.
extern "C" void func_800301FC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    if (read(rdram, object, frame) >= read(rdram, playing_state(rdram, p), combat_state_record::last_frame) - 2) {
        apply_throw_damage(rdram, object, p);
        write(rdram, read(rdram, p, player_record::tracking_task), object_task::callback, address_of::func_8003184C);
    }
}

// player_trans_func_22 (fighter object): the damage moves to the tracking
// task; a fighter thrown by any character but 0 then lands as after a grab.
extern "C" void player_trans_func_22(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    write(rdram, read(rdram, p, player_record::tracking_task), object_task::callback, address_of::func_800301FC);
    if (read(rdram, opponent_of(rdram, p), player_record::character) != 0) {
        then(rdram, object, address_of::action_grabbed);
    } else {
        finish(rdram, object);
    }
}
