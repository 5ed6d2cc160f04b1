// Mode 31: the human fighter's ending text; its worker shows the ending model
// and waits for the round winner's START.

#include "guest_text.h"
#include "layers.h"
#include "mode_records.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr int32_t model_countdown = 60;
constexpr int32_t text_y = 40;
constexpr int32_t footer_y = 205;

// Strings of the game's data.
constexpr uint32_t common_folder = 0x800541AC;
constexpr uint32_t path_start = 0x800541BC;
constexpr uint32_t path_middle = 0x800541C0;
constexpr uint32_t path_end = 0x800541C4;
constexpr uint32_t image_suffix = 0x800541C8;
constexpr uint32_t footer_image = 0x800541D0;

// The countdown sits in the first kind word of the worker object.
constexpr Field<int32_t> countdown{game_object::kind_words.offset};

} // namespace

extern "C" void run_31_mode(uint8_t* rdram, morvex_context* ctx) {
    // The human is the side whose is_computer is 0, worked out from side 1: a computer on side 1
    // makes side 0 the human.
    const uint32_t human = 1u - read(rdram, settings_of(1), settings_record::is_computer);
    const uint32_t name = character_name(rdram, read(rdram, player_of(human), player_record::character));

    call_game(rdram, ctx, func_800263A8);
    call_game(rdram, ctx, asset_open_folder, common_folder, ending_tag);
    {
        // The name appears twice in the path, and the buffer is sized for all five joined pieces.
        GuestText path(rdram, ctx, joined_length(rdram, {path_start, name, path_middle, name, path_end}));
        path.assemble({path_start, name, path_middle, name, path_end});
        call_game(rdram, ctx, asset_open_folder, path.address(), ending_tag);
    }
    const uint32_t worker = call_game(rdram, ctx, create_worker, address_of::func_8001A334, worker_priority);
    // create_worker may return 0; the 60-frame countdown is written only when a worker exists.
    if (worker != 0) {
        write(rdram, worker, countdown, model_countdown);
    }
    {
        GuestText image(rdram, ctx, joined_length(rdram, {name, image_suffix}));
        image.assemble({name, image_suffix});
        // The text layer is stored straight into scroll_layer, while the footer layer below is not
        // kept.
        write(rdram, scroll_layer, create_layer(rdram, ctx, {image.address(), 0, text_y, 0, 0, layer_keeps_palette, ending_tag}));
    }
    create_layer(rdram, ctx, {footer_image, 0, footer_y, 0, 0, layer_keeps_palette, ending_tag});

    set_mode_flags(rdram, mode_start_checks_off);
    set_display_flags(rdram, display_screen);
    call_game(rdram, ctx, game_main_loop);
    call_game(rdram, ctx, func_8002630C, ending_tag);
}
