// Mode 30: the computer's fighter alone on its stage playing a scripted scene
// that leads into battle mode 7 (its worker ends it when the animation does).

#include "battle_setup.h"
#include "layers.h"
#include "mode_records.h"
#include "scene_setup.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t opening_move = 346;
constexpr uint16_t following_battle = 7;
constexpr uint8_t model_alpha = 80;

// Names of the game's data.
constexpr uint32_t scene_folder = 0x80054180;
constexpr uint32_t model_name = 0x80054190;
constexpr StageLayers stage{0x8005419C, -32, 0x800541A0, 8};
constexpr uint32_t projection = 0x800541A4;

} // namespace

extern "C" void run_30_mode(uint8_t* rdram, morvex_context* ctx) {
    // The value is used as a side index, so 1u - shown below picks the other side only while it is
    // 0 or 1.
    const uint32_t shown = read(rdram, settings_of(1), settings_record::is_computer);
    // The stage owner becomes the tag for the stage layers and the projection call.
    const uint32_t tag = read(rdram, settings_of(1), settings_record::stage_owner);

    call_game(rdram, ctx, func_8002630C, battle_tag);
    call_game(rdram, ctx, asset_open_folder, scene_folder, scene_tag);
    call_game(rdram, ctx, spawn_player, 0);
    call_game(rdram, ctx, spawn_player, 1);

    const uint32_t object = fighter_object(rdram, shown);
    place_featured(rdram, object);
    set_bits(rdram, object, game_object::flags, object_unlit);
    place_offstage(rdram, read(rdram, models::fighter_side[1u - shown]));
    mark_fighters(rdram, fighter_in_scene | fighter_frozen);
    prepare_scene_fighters(rdram);

    // Scene animations are swapped into the combat states before move 346 is applied, so that move
    // plays the scene's animation.
    call_game(rdram, ctx, func_80007DB0, player_of(shown), object, scene_tag);
    call_game(rdram, ctx, camera_orbit_init, read(rdram, models::camera_object));
    call_game(rdram, ctx, player_apply_move, player_of(shown), opening_move, 1);
    set_display_flags(rdram, display_scene);
    // The worker leaves the mode two frames before that animation's last frame and deletes the
    // scroll layer.
    call_game(rdram, ctx, create_worker, address_of::func_8001A674, worker_priority);
    call_game(rdram, ctx, battle_round_init);

    // The model's task loops its animation. Turning and fading are skipped if creation returned 0.
    const uint32_t model = create_named_model(rdram, ctx, scene_30_position.address, address_of::func_80008D64,
                                              model_name, scene_tag);
    if (model != 0) {
        write(rdram, model, game_object::angles[1], facing_camera);
        write(rdram, model, game_object::alpha, model_alpha);
    }
    create_stage_layers(rdram, ctx, stage, tag);
    call_game(rdram, ctx, func_8001B5B0, projection, tag);

    // prepare_scene_fighters cleared this flag, and it is set again just before the main loop.
    write(rdram, round_end_flag, 1);
    call_game(rdram, ctx, game_main_loop);
    // This call takes scene_tag here, where the call at the start of the mode took battle_tag.
    call_game(rdram, ctx, func_8002630C, scene_tag);
    next_mode(rdram, following_battle);
}
