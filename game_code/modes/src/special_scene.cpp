// Mode 29: a title image for seven frames, then a fixed scene of character 9
// that ends when player 1's animation does.

#include "layers.h"
#include "mode_records.h"
#include "scene_setup.h"
#include "wait_screen.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Written to side 0's settings, which is the human side in this scene.
constexpr int16_t scene_character = 9;
constexpr uint32_t opening_move = 346;
// Set by the worker when the scene ends. After the main loop, run_29_mode replaces it with
// follow_up_mode unless demo_word is nonzero.
constexpr uint16_t first_mode = 33;
constexpr uint16_t follow_up_mode = 32;
constexpr uint8_t model_alpha = 80;
constexpr uint16_t title_mode_flags = mode_no_entry_fade | mode_no_exit_fade;
// Bit 0x0400 stays, so the scene also starts without the entry fade.
constexpr uint16_t title_mode_flags_cleared = mode_leave | mode_no_exit_fade;
constexpr int32_t title_y = 100;
// Released after scene_tag once the scene's main loop returns.
constexpr uint32_t stage_tags[] = {0, 1};

// Names of the game's data.
constexpr uint32_t title_folder = 0x80054140;
constexpr uint32_t title_image = 0x8005414C;
constexpr uint32_t scene_folder = 0x80054154;
constexpr StageLayers stage{0x80054164, 26, 0x80054168, -24};
constexpr uint32_t projection = 0x8005416C;
constexpr uint32_t model_name = 0x80054174;

} // namespace

// func_80008D0C (worker): ends the scene two frames before player 1's combat
// state does; the first mode follows.
extern "C" void func_80008D0C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t p = player_of(0);
    // The current frame comes from player 1's object timer, and the last frame from its combat
    // state record.
    const int32_t frame = read(rdram, read(rdram, p, player_record::object), game_object::timer);
    const int16_t last = read(rdram, read(rdram, p, player_record::combat_state_rec),
                              fighting::combat_state_record::last_frame);
    // An exact match is needed. For example, with last at 60, the scene ends on the frame when the
    // timer reads 58.
    if (frame + 2 == last) {
        set_mode_flags(rdram, mode_leave);
        delete_object(rdram, worker);
        // Set during the main loop; run_29_mode may override it after the loop.
        next_mode(rdram, first_mode);
    }
}

extern "C" void run_29_mode(uint8_t* rdram, morvex_context* ctx) {
    // Side 0 becomes a human playing character 9 and owns the stage; side 1 becomes the computer
    // and does not own it.
    const uint32_t first = settings_of(0);
    const uint32_t second = settings_of(1);
    write(rdram, first, settings_record::character, scene_character);
    write(rdram, first, settings_record::stage_owner, 1);
    write(rdram, first, settings_record::is_computer, 0);
    write(rdram, second, settings_record::stage_owner, 0);
    write(rdram, second, settings_record::is_computer, 1);
    // Tag 0 is released before the title image is loaded.
    call_game(rdram, ctx, func_8002630C, 0);

    set_mode_flags(rdram, title_mode_flags);
    set_display_flags(rdram, display_screen);
    call_game(rdram, ctx, asset_open_folder, title_folder, scene_tag);
    const uint32_t title = create_layer(rdram, ctx, {title_image, 0, title_y, 0, 0, layer_foreground, scene_tag});
    // The wait worker is what ends this first main loop; the scene is set up only after it
    // returns.
    start_wait_worker(rdram, ctx);
    call_game(rdram, ctx, game_main_loop);
    clear_mode_flags(rdram, title_mode_flags_cleared);
    // display_screen is cleared directly in frame_options after the title phase.
    clear_bits(rdram, kernel::frame_options, display_screen);

    call_game(rdram, ctx, asset_open_folder, scene_folder, scene_tag);
    // Called with player index 0, the opening move and the scene's tag.
    call_game(rdram, ctx, func_80007F4C, 0, opening_move, scene_tag);
    create_stage_layers(rdram, ctx, stage, 0);
    call_game(rdram, ctx, func_8001B5B0, projection, 0);
    // The model runs func_80008D64 as its update, at scene_29_position.
    const uint32_t model = create_named_model(rdram, ctx, scene_29_position.address, address_of::func_80008D64,
                                              model_name, scene_tag);
    // Without a model, the scene still runs; only the facing and alpha writes are skipped.
    if (model != 0) {
        write(rdram, model, game_object::angles[1], facing_camera);
        write(rdram, model, game_object::alpha, model_alpha);
    }
    call_game(rdram, ctx, create_worker, address_of::func_80008D0C, worker_priority);
    // The title layer is removed only after the scene has been built, just before the scene's main
    // loop.
    call_game(rdram, ctx, bg_layer_delete, title);
    call_game(rdram, ctx, game_main_loop);

    call_game(rdram, ctx, func_8002630C, scene_tag);
    for (uint32_t tag : stage_tags) {
        call_game(rdram, ctx, func_8002630C, tag);
    }
    // When demo_word is 0, mode 32 replaces the worker's choice of 33.
    if (read(rdram, demo_word) == 0) {
        next_mode(rdram, follow_up_mode);
    }
}
