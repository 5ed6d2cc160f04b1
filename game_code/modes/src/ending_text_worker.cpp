// Mode 31's worker: after its countdown the ending model plays once and stays
// on its last frame; the round winner's START then leads to mode 36.

#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

// Names and positions of the game's data.
constexpr uint32_t model_name = 0x80054914;
constexpr uint32_t model_position = 0x80049C4C;

constexpr Field<int32_t> countdown{game_object::kind_words.offset};
constexpr Field<int32_t> spare{game_object::kind_words.offset + 4};

} // namespace

// func_8001A334 (worker).
extern "C" void func_8001A334(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const int32_t left = read(rdram, worker, countdown) - 1;
    write(rdram, worker, countdown, left);
    if (left >= 0) {
        return;
    }
    write(rdram, worker, game_object::update, address_of::func_8001A294);
    write(rdram, worker, countdown, 0);
    write(rdram, worker, spare, 0);
    const uint32_t model =
        create_model_at_copy(rdram, ctx, model_position, address_of::func_8001A2F4, model_name, ending_tag);
    if (model != 0) {
        set_bits(rdram, model, game_object::flags, scene_model_flags);
    }
}

// func_8001A2F4 (model): plays once and holds its last frame.
extern "C" void func_8001A2F4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t model = a0(ctx);
    const int16_t frame = static_cast<int16_t>(frame_of(rdram, model) + 1);
    write(rdram, model, game_object::timer, frame);
    if (frame >= read(rdram, model_of(rdram, model), models::model_record::frame_count) - 1) {
        then(rdram, model, kernel::address_of::task_end);
    }
}

// func_8001A294 (worker): the round winner's START ends the scene.
extern "C" void func_8001A294(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    if (start_pressed_by(rdram, read(rdram, round_winner))) {
        set_mode_flags(rdram, mode_leave);
        next_mode(rdram, closing_text_mode);
        delete_object(rdram, worker);
    }
}
