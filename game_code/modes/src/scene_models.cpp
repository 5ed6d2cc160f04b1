// The two translucent models behind the title sequence and the closing text,
// the first one looping its animation, the second with scrolling textures,
// and the worker that starts their music.

#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint8_t scene_model_alpha = 75;
constexpr int16_t last_loop_frame = 118;
constexpr uint32_t music_sound = 8;
constexpr uint32_t position_bytes = 16;

// Names and positions of the game's data.
constexpr uint32_t first_model_name = 0x80054900;
constexpr uint32_t second_model_name = 0x80054908;
constexpr uint32_t second_model_position = 0x80049C3C;

void dress(uint8_t* rdram, uint32_t model) {
    if (model != 0) {
        set_bits(rdram, model, game_object::flags, scene_model_flags);
        write(rdram, model, game_object::alpha, scene_model_alpha);
    }
}

} // namespace

namespace quellmar::modes {

uint32_t create_model_at_copy(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t task, uint32_t name,
                              uint32_t tag) {
    GuestFrame frame(ctx, 0x10 + position_bytes);
    const uint32_t copy = frame.local(0x10);
    for (uint32_t i = 0; i < position_bytes; i += 4) {
        write_u32(rdram, copy + i, read_u32(rdram, position + i));
    }
    return create_named_model(rdram, ctx, copy, task, name, tag);
}

} // namespace quellmar::modes

// func_8001A158 (worker to receive the models or 0, s16 asset tag).
extern "C" void func_8001A158(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    const uint32_t tag = static_cast<uint32_t>(static_cast<int16_t>(a1(ctx)));
    const uint32_t first = create_named_model(rdram, ctx, kernel::default_position.address, address_of::func_8001A130,
                                              first_model_name, tag);
    dress(rdram, first);
    if (worker != 0) {
        write(rdram, worker, first_model, first);
    }
    const uint32_t second = create_model_at_copy(rdram, ctx, second_model_position, 0, second_model_name, tag);
    dress(rdram, second);
    if (worker != 0) {
        write(rdram, worker, second_model, second);
    }
    if (second != 0) {
        call_game(rdram, ctx, enable_texture_scrolling_for_object, second, 0);
    }
    call_game(rdram, ctx, create_worker, address_of::func_80019F08, worker_priority);
}

// func_8001A130 (model): a 119-frame loop.
extern "C" void func_8001A130(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t model = a0(ctx);
    const int16_t frame = static_cast<int16_t>(frame_of(rdram, model) + 1);
    write(rdram, model, game_object::timer, frame > last_loop_frame ? int16_t{0} : frame);
}

// func_80019F08 (worker): starts the scene's music sound once.
extern "C" void func_80019F08(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t worker = a0(ctx);
    call_game(rdram, ctx, sound_play, system_channel, music_sound);
    delete_object(rdram, worker);
}
