// The two translucent models behind the title sequence and the closing text,
// the first one looping its animation, the second with scrolling textures,
// and the worker that starts their music.

#include "scene_workers.h"

using namespace quellmar;
using namespace quellmar::modes;

namespace {

constexpr uint8_t scene_model_alpha = 75;
constexpr int16_t last_loop_frame = 118;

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

bool part_scene_models(uint8_t* rdram, uint32_t worker, int32_t retreat) {
    constexpr uint8_t fade_step = 6;
    constexpr uint8_t faded = 5; // the alpha below which the first model counts as gone
    constexpr int32_t second_model_advance = 450;
    constexpr Field<int32_t> position_z = game_object::position[2];
    const uint32_t first = read(rdram, worker, first_model);
    const uint32_t second = read(rdram, worker, second_model);
    if (first == 0 || read(rdram, first, game_object::alpha) <= faded) {
        return false;
    }
    write(rdram, first, game_object::alpha, static_cast<uint8_t>(read(rdram, first, game_object::alpha) - fade_step));
    write(rdram, first, position_z, read(rdram, first, position_z) - retreat);
    if (second != 0) {
        write(rdram, second, position_z, read(rdram, second, position_z) + second_model_advance);
    }
    return true;
}

uint32_t create_model_at_copy(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t task, uint32_t name,
                              uint32_t tag) {
    GuestFrame frame(ctx, 0x10 + position_bytes);
    const uint32_t copy = frame.local(0x10);
    copy_position(rdram, copy, position);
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
    call_game(rdram, ctx, sound_play, system_channel, scene_music_sound);
    delete_object(rdram, worker);
}
