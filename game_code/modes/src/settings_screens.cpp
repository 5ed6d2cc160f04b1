// The options screen (mode 1) and the three screens reached from it: controls
// (mode 2), ranking (mode 3) and statistics (mode 4). Their elements and
// workers choose the next mode.

#include "menu_screens.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Names, element templates and positions of the game's data.
constexpr uint32_t options_folder = 0x80054580;
constexpr uint32_t options_picture = 0x80054590;
constexpr uint32_t options_control_position = 0x80049610;
constexpr uint32_t options_control_template = 0x80049534;
constexpr uint32_t option_item_positions = 0x80049620;
constexpr uint32_t option_item_templates = 0x80049548;
// One element per position and template pair, stepping position_bytes and template_bytes per item.
constexpr uint32_t option_items = 10;

constexpr uint32_t controls_folder = 0x80054638;
constexpr uint32_t controls_picture = 0x80054648;
constexpr uint32_t controls_screen_position = 0x80049788;
constexpr uint32_t controls_screen_template = 0x800496C0;
constexpr uint32_t control_row_templates = 0x800496D4;
// One base per player; each of the eight rows is row_position_stride bytes further on.
constexpr uint32_t control_row_positions[] = {0x80049798, 0x800497A8};
constexpr uint32_t control_rows = 8;
constexpr uint32_t controls_exit_position = 0x80049898;
constexpr uint32_t controls_exit_template = 0x80049774;

constexpr uint32_t rank_folder = 0x80054660;
constexpr uint32_t rank_picture = 0x8005466C;
// Passed to open_menu_screen as the picture's vertical placement; the options and controls screens
// pass 0.
constexpr int32_t rank_picture_y = 4;
constexpr uint32_t rank_position = 0x800498BC;
constexpr uint32_t rank_template = 0x800498A8;

constexpr uint32_t stats_folder = 0x80054674;
constexpr uint32_t stats_picture = 0x80054684;
constexpr int32_t stats_picture_y = 13;
// Released before the statistics screen opens its own folder.
constexpr uint32_t stats_unloaded_tags[] = {0, 1, battle_tag};

constexpr uint32_t template_bytes = 20;
constexpr uint32_t row_position_stride = 32;
// A volume divided by this gives its level. For example, 14560 / 3640 = 4, which becomes frame 15
// in option_frame.
constexpr int32_t volume_step = 3640; // one of the ten volume levels

// The first frame of each option item that shows a setting.
int16_t option_frame(uint8_t* rdram, uint32_t item) {
    // Each setting's value is added to its base frame. For example, option_rounds at 2 gives frame
    // 13. Any item above 4 uses the sound volume, but the caller stops at item 5.
    switch (item) {
    case 0:
        return static_cast<int16_t>(read(rdram, option_difficulty) + 202);
    case 1:
        return static_cast<int16_t>(read(rdram, option_timer) + 51);
    case 2:
        return static_cast<int16_t>(read(rdram, option_rounds) + 11);
    case 3:
        return static_cast<int16_t>(read(rdram, audio::pan_disabled) + 7);
    case 4:
        return static_cast<int16_t>(read(rdram, audio::music_volume_default) / volume_step + 11);
    default:
        return static_cast<int16_t>(read(rdram, audio::sound_volume_default) / volume_step + 11);
    }
}

// Items 0 to 5 get a frame from option_frame; items 6 to 9 do not.
constexpr uint32_t setting_items = 6; // the items after these keep their template's frame

} // namespace

extern "C" void run_options_mode(uint8_t* rdram, morvex_context* ctx) {
    open_menu_screen(rdram, ctx, options_folder, options_picture, 0);
    // The control is linked to each item even if it could not be made, in which case the link is
    // 0.
    const uint32_t control = menu_element(rdram, ctx, options_control_position, options_control_template);
    for (uint32_t i = 0; i < option_items; i++) {
        const uint32_t item =
            menu_element(rdram, ctx, option_item_positions + position_bytes * i, option_item_templates + template_bytes * i);
        // A failed item is skipped; the screen keeps going with the remaining items.
        if (item == 0) {
            continue;
        }
        write(rdram, item, controlling_element, control);
        if (i < setting_items) {
            // The setting's frame is written into the item's timer field.
            write(rdram, item, game_object::timer, option_frame(rdram, i));
        }
    }
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, menu_tag);
}

// func_8000AFA4 (row element, player): the glyph of the first slot of the
// player's button map that holds the row's button; no match keeps the frame.
extern "C" void func_8000AFA4(uint8_t* rdram, morvex_context* ctx) {
    // The glyph per button-map slot; slot 0 shows 67 and slot 7 shows 62.
    constexpr int16_t slot_glyphs[] = {67, 65, 68, 66, 61, 64, 63, 62};
    const uint32_t row = a0(ctx);
    const uint32_t player = a1(ctx);
    // The row's row_index, written by the controls screen before this call, chooses which entry of
    // row_buttons to match.
    const int16_t button = read(rdram, row_buttons[static_cast<uint32_t>(read(rdram, row, row_index))]);
    for (uint32_t slot = 0; slot < control_rows; slot++) {
        // Each player's map has eight consecutive entries starting at 8 * player. For example,
        // player 1, slot 2 reads entry 10. The first matching slot wins.
        if (static_cast<int16_t>(read(rdram, kernel::button_maps[8 * player + slot])) == button) {
            write(rdram, row, game_object::timer, slot_glyphs[slot]);
            return;
        }
    }
}

extern "C" void run_menu_control_mode(uint8_t* rdram, morvex_context* ctx) {
    open_menu_screen(rdram, ctx, controls_folder, controls_picture, 0);
    menu_element(rdram, ctx, controls_screen_position, controls_screen_template);
    // Zeroed, so the exit links to 0 for a player whose first row failed.
    uint32_t panels[side_count] = {};
    for (uint32_t player = 0; player < side_count; player++) {
        for (uint32_t r = 0; r < control_rows; r++) {
            const uint32_t row = menu_element(rdram, ctx, control_row_positions[player] + row_position_stride * r,
                                              control_row_templates + template_bytes * r);
            // The first row of each player's column serves as that column's panel. It is recorded
            // even when it is 0, before the skip below.
            if (r == 0) {
                panels[player] = row;
            }
            if (row == 0) {
                continue;
            }
            write(rdram, row, row_index, static_cast<int32_t>(r));
            // Every row of a column, the first one included, points to that column's panel.
            write(rdram, row, controlling_element, panels[player]);
            // row_index must already be written, because func_8000AFA4 reads it to find the row's
            // button.
            call_game(rdram, ctx, func_8000AFA4, row, player);
        }
    }
    const uint32_t exit = menu_element(rdram, ctx, controls_exit_position, controls_exit_template);
    if (exit != 0) {
        // The exit is linked to both players' panels.
        write(rdram, exit, first_link, panels[0]);
        write(rdram, exit, second_link, panels[1]);
    }
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, menu_tag);
}

extern "C" void run_menu_rank_mode(uint8_t* rdram, morvex_context* ctx) {
    open_menu_screen(rdram, ctx, rank_folder, rank_picture, rank_picture_y);
    // The rank element, possibly 0, is stored before menu_rank_init runs.
    write(rdram, rank_element, menu_element(rdram, ctx, rank_position, rank_template));
    call_game(rdram, ctx, menu_rank_init);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, menu_tag);
}

extern "C" void run_menu_stats_mode(uint8_t* rdram, morvex_context* ctx) {
    // These tags are released before open_menu_screen opens the statistics folder.
    for (uint32_t tag : stats_unloaded_tags) {
        call_game(rdram, ctx, func_8002630C, tag);
    }
    open_menu_screen(rdram, ctx, stats_folder, stats_picture, stats_picture_y);
    // This screen makes no element; the stats_update worker drives it.
    call_game(rdram, ctx, create_worker, address_of::stats_update, worker_priority);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, menu_tag);
}

// nullsub: nothing calls it; it returns at once.
extern "C" void nullsub(uint8_t*, morvex_context*) {}
