// func_80007F4C: the intro scene: the featured fighter (player 1 whenever
// player 2 is computer-controlled) alone in the middle of the stage playing
// its scene animations, the other out of view.

#include "battle_setup.h"
#include "mode_records.h"
#include "scene_setup.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint16_t special_scene_mode = 29;
constexpr int16_t unlit_character = 6; // lights itself
constexpr uint32_t text_worker_priority = 0x1000;

} // namespace

// func_80007F4C (u8 create the text worker, opening move, scene folder tag).
extern "C" void func_80007F4C(uint8_t* rdram, morvex_context* ctx) {
    const bool text_worker = (a0(ctx) & 0xFF) != 0;
    const uint32_t move = static_cast<uint32_t>(static_cast<int16_t>(a1(ctx)));
    const uint32_t tag = a2(ctx);
    const uint32_t other = read(rdram, settings_of(1), settings_record::is_computer);
    const uint32_t featured = 1u - other;

    call_game(rdram, ctx, func_8002630C, battle_tag);
    write(rdram, settings_of(other), settings_record::alternative_model, 1);
    write(rdram, settings_of(featured), settings_record::alternative_model, 0);
    if (read(rdram, kernel::previous_mode) != player_selection_mode &&
        read(rdram, kernel::running_mode) != special_scene_mode) {
        call_game(rdram, ctx, wait_screen);
    }
    if (text_worker) {
        call_game(rdram, ctx, create_worker, address_of::func_80007B68, text_worker_priority);
    }
    call_game(rdram, ctx, spawn_player, 0);
    call_game(rdram, ctx, spawn_player, 1);

    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::apply_ai_level, 1);
    }
    const uint32_t shown = read(rdram, models::fighter_side[featured]);
    place_featured(rdram, shown);
    place_offstage(rdram, read(rdram, models::fighter_side[other]));
    mark_fighters(rdram, fighter_in_scene);
    if (character_of(rdram, featured) != unlit_character) {
        set_bits(rdram, shown, game_object::flags, object_unlit);
    }
    prepare_scene_fighters(rdram);

    call_game(rdram, ctx, func_80007DB0, player_of(featured), shown, tag);
    call_game(rdram, ctx, camera_orbit_init, read(rdram, models::camera_object));
    call_game(rdram, ctx, player_apply_move, player_of(featured), move, 1);
    set_display_flags(rdram, display_scene);
}
