// The round's camera moves: the intro before a round and the outro after a
// round reset play a camera animation named by the game's data (with the
// round's variant digit), and end in the battle camera with the round intro
// started. A move whose animation is not loaded ends at once.

#include "camera_support.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_modes/functions.h"
#include "game_modes/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;
namespace game_object = kernel::game_object;
namespace object_task = kernel::object_task;

namespace {

constexpr uint16_t battle_folder_tag = 0xABAB;
constexpr uint32_t name_bytes = 32;
constexpr uint32_t variant_character = 7;
constexpr int32_t intro_countdown = 60;
constexpr uint16_t practice_request = 40;
constexpr uint32_t frame_flags_of_moves = 0x11;
// The mode flag the practice ending clears: the intro names bit 4, the outro
// bit 0x4.
constexpr uint16_t intro_practice_mode_flag = 0x10;
constexpr uint16_t outro_practice_mode_flag = 0x4;

// The animation data of the move asset: the name the game's data points at,
// its eighth character the variant digit '1' + choice; 0 when it is not loaded.
uint32_t move_animation(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x10 + name_bytes);
    const uint32_t buffer = frame.local(0x10);
    uint32_t source = read(rdram, intro_name);
    uint32_t length = 0;
    for (uint8_t byte; length + 1 < name_bytes && (byte = read_u8(rdram, source + length)) != 0; length++) {
        write_u8(rdram, buffer + length, byte);
    }
    write_u8(rdram, buffer + length, 0);
    write_u8(rdram, buffer + variant_character,
             static_cast<uint8_t>('1' + read(rdram, intro_camera_choice)));
    if (length <= variant_character) {
        write_u8(rdram, buffer + variant_character + 1, 0);
    }
    const int32_t index = static_cast<int32_t>(call_game(rdram, ctx, asset_find, buffer, battle_folder_tag));
    return index < 0 ? 0 : read(rdram, asset_table.address + asset_entry::size * static_cast<uint32_t>(index),
                                 asset_entry::data);
}

bool confirm_pressed(uint8_t* rdram) {
    return ((pressed_buttons(rdram, 0) | pressed_buttons(rdram, 1)) & confirm_button) != 0;
}

// The end of a move: in practice the fighters are let go, otherwise the
// round intro starts; the cutscene's framing comes back, the orbit frames the
// fighters and the battle camera takes over.
void end_move(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint16_t practice_mode_flag) {
    if (read(rdram, modes::game_request) == practice_request) {
        change_player_flags(rdram, 0, player_frozen);
        clear_bits(rdram, kernel::mode_flags, practice_mode_flag);
    } else {
        call_game(rdram, ctx, func_80017CA8);
    }
    write(rdram, background_scroll_x, 0);
    write(rdram, bg_param, static_cast<int32_t>(read(rdram, cutscene_bg_param)));
    write(rdram, tilt, read(rdram, cutscene_tilt));
    call_game(rdram, ctx, camera_orbit_update, object, 0);
    set_camera_mode(rdram, object, address_of::camera_battle_update);
    write_u32(rdram, camera_animation_entry(rdram, object), 0);
    clear_controller_changes(rdram);
    clear_bits(rdram, kernel::frame_options, frame_flags_of_moves);
}

// The move's task: the playback from the next frame on.
void install_playback(uint8_t* rdram, uint32_t object, uint32_t playback) {
    const uint32_t task = camera_task(rdram, object);
    write(rdram, task, object_task::callback, playback);
    write(rdram, task, object_task::flags, 1);
    write(rdram, task, object_task::delay, 1);
}

// The orbit framed and saved, the move's animation started and its playback
// installed from the next frame; false when the animation is not loaded (the
// move has then ended at once).
bool start_move(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t playback, uint16_t practice_mode_flag) {
    call_game(rdram, ctx, camera_orbit_init, object);
    call_game(rdram, ctx, camera_save_state);
    const uint32_t animation = move_animation(rdram, ctx);
    if (animation == 0) {
        end_move(rdram, ctx, object, practice_mode_flag);
        return false;
    }
    call_game(rdram, ctx, camera_set_animation, camera(rdram), animation);
    install_playback(rdram, object, playback);
    clear_controller_changes(rdram);
    return true;
}

} // namespace

// camera_intro_start(camera object): the round-intro move.
extern "C" void camera_intro_start(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    if (start_move(rdram, ctx, object, address_of::camera_intro_playback, intro_practice_mode_flag)) {
        write(rdram, object, game_object::kind_words[10], static_cast<uint32_t>(intro_countdown));
    }
}

// camera_intro_playback(camera object): the intro plays until its countdown
// runs out (then the outro's playback carries on) or a player skips it.
extern "C" void camera_intro_playback(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    write(rdram, background_scroll_y, read(rdram, bg_y_base));
    write(rdram, background_base_x, read(rdram, bg_param));
    if (!confirm_pressed(rdram)) {
        const int32_t left = static_cast<int32_t>(read(rdram, object, game_object::kind_words[10])) - 1;
        write(rdram, object, game_object::kind_words[10], static_cast<uint32_t>(left));
        if (left <= 0) {
            set_camera_mode(rdram, object, address_of::camera_outro_playback);
        }
        return;
    }
    end_move(rdram, ctx, object, intro_practice_mode_flag);
}

// camera_outro_start(camera object): the move after a round reset.
extern "C" void camera_outro_start(uint8_t* rdram, morvex_context* ctx) {
    start_move(rdram, ctx, a0(ctx), address_of::camera_outro_playback, outro_practice_mode_flag);
}

// camera_outro_playback(camera object): one frame of the move; at its last
// frame or on confirm the battle camera takes over. The fighters stay marked
// as in the outro.
extern "C" void camera_outro_playback(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    call_game(rdram, ctx, camera_cutscene_playback, object);
    const uint32_t model = read(rdram, object, game_object::model);
    const int32_t frame = read(rdram, object, game_object::timer);
    if (frame >= read(rdram, model, model_record::frame_count) - 1 || confirm_pressed(rdram)) {
        end_move(rdram, ctx, object, outro_practice_mode_flag);
    }
    change_fighter_object_flags(rdram, fighter_in_outro, 0);
}
