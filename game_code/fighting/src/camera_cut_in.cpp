// The camera cut-in of a combat state that starts at one of its frames: the
// camera plays another state's animation placed between the fighters, turned
// with this fighter.

#include "fighter_records.h"
#include "game_models/functions.h"

using namespace quellmar;
using namespace quellmar::fighting;

// player_anim_func_3_sub (fighter object): camera-task callback; waits for the
// cut-in's first frame, hands the camera over and finishes.
extern "C" void player_anim_func_3_sub(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t p = record_of(rdram, object);
    const uint32_t state = playing_state(rdram, p);
    const int16_t cut_in = read(rdram, state, combat_state_record::camera_state);
    if (cut_in < 0) {
        finish(rdram, object);
        return;
    }
    if (read(rdram, object, frame) < read(rdram, state, combat_state_record::camera_start)) {
        return;
    }
    const uint32_t camera = read(rdram, models::camera_object);
    call_game(rdram, ctx, camera_save_state, camera);

    const uint32_t first = object_of(rdram, player_record_of(0));
    const uint32_t second = object_of(rdram, player_record_of(1));
    const auto midpoint = [&](uint32_t component) {
        const uint32_t sum = read(rdram, first, game_object::position[component]) +
                             static_cast<uint32_t>(read(rdram, second, game_object::position[component]));
        return static_cast<int32_t>(sum) >> 1;
    };
    GuestFrame locals(ctx, 0x20);
    const uint32_t point = locals.local(0x10);
    write_s32(rdram, point, midpoint(0));
    write_s32(rdram, point + 4, 0);
    write_s32(rdram, point + 8, midpoint(2));

    const uint32_t animations = read(rdram, model_of(rdram, object), models::model_record::animation_table);
    const int16_t animation = read(rdram, combat_state_at(rdram, p, cut_in), combat_state_record::animation);
    const uint32_t data = read_u32(rdram, animations + 4u * static_cast<uint32_t>(animation));
    call_game(rdram, ctx, func_80038E8C, camera, point, read(rdram, object, yaw), data);
    restart(rdram, read(rdram, camera, game_object::current_task), models::address_of::camera_cutscene_playback, 1);
    finish(rdram, object);
}
