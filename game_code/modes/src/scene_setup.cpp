/*
 * Readies the fighters of a scene. prepare_scene_fighters turns start checks off, clears each
 * controller's held buttons and enables it, clears the round-end flag, freezes both fighters and
 * marks their tracking tasks finished. place_featured puts an object at x = z = 0 facing the
 * camera. place_offstage moves one to x = z = -5000 and hides it. set_scroll_layer stores a layer
 * together with its height.
 */
#include "scene_setup.h"

#include "battle_setup.h"
#include "layers.h"
#include "mode_records.h"

namespace quellmar::modes {

namespace {

constexpr int32_t offstage = -5000;

constexpr Field<int32_t> position_x = game_object::position[0];
constexpr Field<int32_t> position_z = game_object::position[2];
constexpr Field<int16_t> yaw = game_object::angles[1];

} // namespace

void prepare_scene_fighters(uint8_t* rdram) {
    set_mode_flags(rdram, mode_start_checks_off);
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, controller_of(side), controller_record::held, 0);
        write(rdram, controller_of(side), controller_record::enabled, 1);
    }
    write(rdram, round_end_flag, 0);
    mark_fighters(rdram, fighter_frozen);
    for (uint32_t side = 0; side < side_count; side++) {
        // Setting the finished bit on each side's tracking task stops that task from steering the
        // fighter.
        set_bits(rdram, read(rdram, player_of(side), player_record::tracking_task), object_task::flags, task_finished);
    }
}

void place_featured(uint8_t* rdram, uint32_t object) {
    write(rdram, object, position_x, 0);
    write(rdram, object, position_z, 0);
    write(rdram, object, yaw, facing_camera);
}

void place_offstage(uint8_t* rdram, uint32_t object) {
    write(rdram, object, position_x, offstage);
    write(rdram, object, position_z, offstage);
    set_bits(rdram, object, game_object::flags, object_hidden);
}

void set_scroll_layer(uint8_t* rdram, uint32_t layer) {
    write(rdram, scroll_layer, layer);
    // The height is narrowed to s16 to fit scroll_layer_height.
    write(rdram, scroll_layer_height, static_cast<int16_t>(layer_height(rdram, layer)));
}

} // namespace quellmar::modes
