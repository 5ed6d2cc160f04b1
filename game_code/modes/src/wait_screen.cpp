// The one-image screen shown for seven frames while a battle loads: a mode of
// its own inside the runner, with a black clear colour, no fades and its own
// folder.

#include "wait_screen.h"

#include "layers.h"
#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint32_t wait_tag = 0x6000;
constexpr uint32_t wait_folder = 0x80053ED8;
constexpr uint32_t wait_image = 0x80053EE4;
constexpr int32_t countdown_start = 6; // the screen lasts one frame longer
constexpr uint16_t wait_mode_flags = mode_no_entry_fade | mode_no_exit_fade;
constexpr uint16_t wait_mode_flags_cleared = 0xFBEE;

constexpr Field<int32_t> countdown{game_object::kind_words.offset};

} // namespace

namespace quellmar::modes {

uint32_t start_wait_worker(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::wait_screen_update, worker_priority);
    if (worker != 0) {
        write(rdram, worker, countdown, countdown_start);
    }
    return worker;
}

} // namespace quellmar::modes

// wait_screen: shows the loading image until its worker ends the nested mode.
extern "C" void wait_screen(uint8_t* rdram, morvex_context* ctx) {
    uint16_t saved_colour[3];
    for (uint32_t i = 3; i-- > 0;) {
        saved_colour[i] = read(rdram, kernel::clear_colour[i]);
        write(rdram, kernel::clear_colour[i], 0);
    }
    write(rdram, models::background_scroll_y, 0);

    call_game(rdram, ctx, asset_open_folder, wait_folder, wait_tag);
    const uint32_t layer = create_layer(rdram, ctx, {wait_image, 0, 0, 0, 0, layer_keeps_palette, wait_tag});
    set_mode_flags(rdram, wait_mode_flags);
    set_display_flags(rdram, display_screen);
    start_wait_worker(rdram, ctx);
    call_game(rdram, ctx, game_main_loop);

    for (uint32_t i = 3; i-- > 0;) {
        write(rdram, kernel::clear_colour[i], saved_colour[i]);
    }
    write(rdram, kernel::mode_flags, static_cast<uint16_t>(read(rdram, kernel::mode_flags) & wait_mode_flags_cleared));
    clear_bits(rdram, kernel::frame_options, display_screen);
    call_game(rdram, ctx, func_8002630C, wait_tag);
    call_game(rdram, ctx, bg_layer_delete, layer);
}

// wait_screen_update (worker): ends the nested mode and shows the picture
// again once the countdown has gone below 0.
extern "C" void wait_screen_update(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const int32_t left = read(rdram, worker, countdown) - 1;
    write(rdram, worker, countdown, left);
    if (left < 0) {
        set_bits(rdram, worker, game_object::flags, object_delete);
        set_mode_flags(rdram, mode_leave);
        finish(rdram, worker);
        call_game(rdram, ctx, osViBlack_morvex, 0);
    }
}
