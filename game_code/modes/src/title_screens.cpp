// The logo screen, the title sequence (whose text worker, then a white flash,
// turn it into the main menu within the same mode) and the main menu.

#include "layers.h"
#include "menu_screens.h"
#include "scene_setup.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Compared with previous_mode: coming back from the options screen builds the menu's title as a
// named model instead of a menu element.
constexpr uint16_t options_mode = 1;
constexpr uint32_t menu_model_flags = 0x1000000;
// Written into the title's running task in run_main_menu_mode, whichever way the title was made.
constexpr int16_t title_task_delay = 30;
constexpr int16_t menu_title_delay = 60;
constexpr int32_t menu_camera_z = -2200;
// Written to quad_grey on every rising frame; func_8000A514 writes 0 back when the flash is over.
constexpr int16_t flash_grey = 200;
// The level rises by 32 until it reaches at least 223. For example, from 0: 32, 64, ... 192, 224,
// and the frame that reads 224 builds the menu.
constexpr int32_t flash_full = 223;
constexpr int32_t flash_rise = 32;
// The fall goes from 224 through 222, 220 ... down to 2. At 2 the worker is deleted, because 2 - 2
// is below 1.
constexpr int32_t flash_fall = 2;
constexpr uint32_t whole_screen = 0;
// Stopped on the system channel at the flash's height.
constexpr uint32_t title_music_sound = 8;

// Names, element templates and positions of the game's data.
constexpr uint32_t logo_folder = 0x800544B8;
constexpr Layer logo_top{0x800544C4, 0, 30, 0, 180, layer_keeps_palette, menu_tag};
constexpr Layer logo_bottom{0x800544C8, 0, 190, 0, 240, layer_keeps_palette, menu_tag};
constexpr uint32_t no_controller_folder = 0x800544A0;
constexpr Layer no_controller_picture{0x800544B0, 0, 90, 0, 180, layer_keeps_palette, menu_tag};
constexpr uint32_t title_folder = 0x80054474;
constexpr uint32_t title_second_folder = 0x80054484;
// This layer becomes the scroll layer in run_intro_mode.
constexpr Layer title_text{0x80054498, 0, 250, 0, 0x10000, 2, menu_tag};
constexpr Layer menu_background{0x80054458, 0, 0, 0, 0, layer_keeps_palette, menu_tag};
constexpr uint32_t menu_title_position = 0x80049500;
constexpr uint32_t menu_title_template = 0x800494EC;
constexpr uint32_t main_menu_folder = 0x80054428;
constexpr uint32_t main_menu_picture = 0x80054430;
constexpr uint32_t title_model_name = 0x8005443C;
constexpr uint32_t title_element_position = 0x800494DC;
constexpr uint32_t title_element_template = 0x800494C8;

// A 0 object is ignored, so callers can pass a failed element straight in.
void delay_first_task(uint8_t* rdram, uint32_t object, int16_t frames) {
    if (object != 0) {
        write(rdram, running_task(rdram, object), object_task::delay, frames);
    }
}

// The title sequence's second folder, opened under the player selection's
// tag, stays only for the player selection.
void unload_title_folders(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_8002630C, menu_tag);
    // menu_tag is always released; selection_tag is released only when current_mode is not the
    // player selection.
    if (read(rdram, kernel::current_mode) != player_selection_mode) {
        call_game(rdram, ctx, func_8002630C, selection_tag);
    }
}

// Reads the unsigned fade level as signed, so the comparisons and the subtraction by flash_fall
// work on signed values.
int32_t fade_level(uint8_t* rdram) { return static_cast<int32_t>(read(rdram, kernel::fade_level)); }

} // namespace

// func_8000A828: the screen shown when no controller is present. No worker
// ends its loop: the picture stays until the program is quit.
extern "C" void func_8000A828(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, asset_open_folder, no_controller_folder, menu_tag);
    create_layer(rdram, ctx, no_controller_picture);
    // No worker created here ends this loop.
    call_game(rdram, ctx, game_main_loop);
}

extern "C" void run_logo_mode(uint8_t* rdram, morvex_context* ctx) {
    // The same call that opens the main menu.
    call_game(rdram, ctx, func_800263A8);
    set_display_flags(rdram, display_screen | display_logo);
    set_mode_flags(rdram, mode_start_checks_off);
    // Only when both controllers are disconnected; one connected controller is enough to go on to
    // the logo.
    if (read(rdram, controller_of(0), controller_record::connected) == 0 &&
        read(rdram, controller_of(1), controller_record::connected) == 0) {
        call_game(rdram, ctx, func_8000A828);
    }
    call_game(rdram, ctx, asset_open_folder, logo_folder, menu_tag);
    create_layer(rdram, ctx, logo_top);
    create_layer(rdram, ctx, logo_bottom);
    // func_80019DE4 runs as the logo's worker.
    call_game(rdram, ctx, create_worker, address_of::func_80019DE4, worker_priority);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, menu_tag);
}

// func_8000A298: a new match from the menus: streaks and ladders cleared,
// full health, controls on.
extern "C" void func_8000A298(uint8_t* rdram, morvex_context*) {
    // Each side's streak is cleared before clear_ladder_progress; then each side gets full health,
    // controls on and AI level 0 with apply_ai_level set.
    write(rdram, new_match_flag, 1);
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, settings_of(side), settings_record::match_streak, 0);
    }
    clear_ladder_progress(rdram);
    for (uint32_t side = 0; side < side_count; side++) {
        const uint32_t settings = settings_of(side);
        write(rdram, settings, settings_record::start_health, starting_health);
        write(rdram, settings, settings_record::apply_ai_level, 1);
        write(rdram, controller_of(side), controller_record::enabled, 1);
        write(rdram, settings, settings_record::ai_level, 0);
    }
}

extern "C" void run_intro_mode(uint8_t* rdram, morvex_context* ctx) {
    // Cleared before the title folders are opened.
    write(rdram, kernel::partial_clear, 0);
    set_display_flags(rdram, display_screen);
    set_mode_flags(rdram, mode_start_checks_off);
    call_game(rdram, ctx, asset_open_folder, title_folder, menu_tag);
    // This folder is tagged for the player selection, so unload_title_folders can keep it for that
    // screen.
    call_game(rdram, ctx, asset_open_folder, title_second_folder, selection_tag);
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_80019F40, worker_priority);
    sticks_off(rdram);
    // Receives the text worker created just above, together with menu_tag.
    call_game(rdram, ctx, func_8001A158, worker, menu_tag);
    // The title text layer is registered as the scroll layer.
    set_scroll_layer(rdram, create_layer(rdram, ctx, title_text));
    // The match state is reset before the title sequence runs.
    call_game(rdram, ctx, func_8000A298);
    call_game(rdram, ctx, game_main_loop);
    unload_title_folders(rdram, ctx);
}

// func_8000A578 (worker): the white flash that ends the title sequence; at
// its height the menu is built and the flash fades back.
extern "C" void func_8000A578(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    write(rdram, kernel::quad_grey, static_cast<uint16_t>(flash_grey));
    // The quad is drawn at the current level before it is raised, so each frame shows the level
    // from the previous step.
    call_game(rdram, ctx, draw_translucent_quad, read(rdram, kernel::fade_level), whole_screen);
    if (fade_level(rdram) < flash_full) {
        write(rdram, kernel::fade_level, static_cast<uint32_t>(fade_level(rdram) + flash_rise));
        return;
    }
    // From here on, once the level is at least 223, the title music stops, the worker switches to
    // the fade-back, and the menu is built under the flash.
    call_game(rdram, ctx, sound_stop_one, system_channel, title_music_sound);
    write(rdram, worker, game_object::update, address_of::func_8000A514);
    create_layer(rdram, ctx, menu_background);
    // A failed title element returns 0, which delay_first_task ignores.
    delay_first_task(rdram, menu_element(rdram, ctx, menu_title_position, menu_title_template), menu_title_delay);
    // Moves the camera object's z position to -2200 for the menu.
    write(rdram, read(rdram, models::camera_object), game_object::position[2], menu_camera_z);
    call_game(rdram, ctx, create_worker, address_of::func_80020670, worker_priority);
}

// func_8000A514 (worker): the flash fades back two levels a frame.
extern "C" void func_8000A514(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    call_game(rdram, ctx, draw_translucent_quad, read(rdram, kernel::fade_level), whole_screen);
    // The worker deletes itself once one more step would bring the level below 1; otherwise the
    // level falls by 2.
    if (fade_level(rdram) - flash_fall < 1) {
        delete_object(rdram, worker);
        write(rdram, kernel::quad_grey, 0);
    } else {
        write(rdram, kernel::fade_level, static_cast<uint32_t>(fade_level(rdram) - flash_fall));
    }
}

extern "C" void run_main_menu_mode(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_800263A8);
    open_menu_screen(rdram, ctx, main_menu_folder, main_menu_picture, 0);
    uint32_t title;
    // Returning from the options screen uses a named model with the menu model flags; any other
    // previous mode uses a menu element.
    if (read(rdram, kernel::previous_mode) == options_mode) {
        title = create_named_model(rdram, ctx, kernel::default_position.address, address_of::func_800199E0,
                                   title_model_name, menu_tag);
        if (title != 0) {
            set_bits(rdram, title, game_object::flags, menu_model_flags);
        }
    } else {
        title = menu_element(rdram, ctx, title_element_position, title_element_template);
    }
    delay_first_task(rdram, title, title_task_delay);
    call_game(rdram, ctx, create_worker, address_of::func_80020670, worker_priority);
    // Every entry to the main menu resets the match state, not only the first.
    call_game(rdram, ctx, func_8000A298);
    call_game(rdram, ctx, game_main_loop);
    // Releases menu_tag, and also selection_tag unless the player selection comes next.
    unload_title_folders(rdram, ctx);
}
