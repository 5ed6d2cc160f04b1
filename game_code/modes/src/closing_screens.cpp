// The closing screens: mode 37's picture, which the round winner's START ends
// (mode 36 follows), and mode 36's scrolling text with the two scene models
// (its worker picks the next mode).

#include "layers.h"
#include "mode_records.h"
#include "scene_setup.h"
#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t text_top = 250;
constexpr int32_t text_frames_per_line = 4;

// Names of the game's data.
constexpr uint32_t picture_folder = 0x800541F0;
constexpr uint32_t picture = 0x80054200;
constexpr uint32_t text_folder = 0x800541D8;
constexpr uint32_t text_image = 0x800541E8;

} // namespace

// func_80009554 (worker): ends the mode on the round winner's START.
extern "C" void func_80009554(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (start_pressed_by(rdram, read(rdram, round_winner))) {
        set_mode_flags(rdram, mode_leave);
        delete_object(rdram, worker);
    }
}

extern "C" void run_37_mode(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_800263A8);
    call_game(rdram, ctx, asset_open_folder, picture_folder, ending_tag);
    create_layer(rdram, ctx, {picture, 0, 0, 0, 0, layer_keeps_palette, ending_tag});
    call_game(rdram, ctx, create_worker, address_of::func_80009554, worker_priority);
    write(rdram, kernel::partial_clear, 1);
    set_mode_flags(rdram, mode_start_checks_off);
    set_display_flags(rdram, display_screen);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, ending_tag);
    next_mode(rdram, closing_text_mode);
}

extern "C" void run_36_mode(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_800263A8);
    call_game(rdram, ctx, asset_open_folder, text_folder, ending_tag);
    set_scroll_layer(rdram, create_layer(rdram, ctx, {text_image, 0, text_top, 0, 0, layer_foreground, ending_tag}));
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_8001A4FC, worker_priority);
    if (worker != 0) {
        write(rdram, worker, scroll_frames_per_line, text_frames_per_line);
    }
    call_game(rdram, ctx, func_8001A158, worker, ending_tag);
    write(rdram, kernel::partial_clear, 0);
    set_mode_flags(rdram, mode_start_checks_off);
    set_display_flags(rdram, display_screen);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, ending_tag);
}
