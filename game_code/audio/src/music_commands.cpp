// The game's music commands, and the fade of all audio at the end of a mode.

#include "audio_service.h"
#include "game_audio/functions.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr int32_t fade_step = 1213; // volume per frame: 28 frames from full
constexpr int32_t music_wait_frames = 15;
constexpr uint8_t fade_started = 0x01;
constexpr uint32_t object_done = 0x10; // the object's: finished, delete it

constexpr Field<int32_t> object_counter{kernel::game_object::kind_words.offset};

// One fade step of a volume: down by a step, then silence and a stop once it
// would reach 0.
template <typename Stop, typename SetVolume>
void fade(uint8_t* rdram, Global<uint8_t> on, Global<int32_t> volume, Stop stop, SetVolume set_volume) {
    if (read(rdram, on) == 0) {
        write(rdram, volume, 0);
        return;
    }
    if (read(rdram, volume) == 0) {
        return;
    }
    const int32_t lower = read(rdram, volume) - fade_step;
    if (lower <= 0) {
        write(rdram, volume, 0);
        stop();
    } else {
        write(rdram, volume, lower);
        set_volume(lower);
    }
}

} // namespace

// music_stop: the notes die away; the music can be started again.
extern "C" void music_stop(uint8_t* rdram, morvex_context* ctx) {
    if (read(rdram, music_on) == 0) {
        return;
    }
    call_game(rdram, ctx, alSeqpStop, music_player(rdram));
    write(rdram, stop_request_count, read(rdram, stop_request_count) + 1);
}

// music_set_volume(s16 volume): the stored volumes stay as they are.
extern "C" void music_set_volume(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, alSeqpSetVol, music_player(rdram),
              static_cast<uint32_t>(int32_t{static_cast<int16_t>(a0(ctx))}));
}

// music_play(object), each frame of the black-screen fade: starts the music;
// without music the object's work ends after 16 frames or when the exit fade
// has begun.
extern "C" void music_play(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    bool done = false;
    if (read(rdram, music_on) != 0) {
        call_game(rdram, ctx, alSeqpPlay, music_player(rdram));
        done = true;
    }
    const int32_t count = read(rdram, object, object_counter) + 1;
    write(rdram, object, object_counter, count);
    if (count > music_wait_frames || (read(rdram, audio_fade_flags) & fade_started) != 0) {
        done = true;
    }
    if (done) {
        write(rdram, object, kernel::game_object::flags, read(rdram, object, kernel::game_object::flags) | object_done);
        call_game(rdram, ctx, task_end, object); // the owner learns its worker has finished
    }
}

// audio_fade_out_all(object), each frame of the exit fade: sounds and music
// fade out together; once both are silent the object counts down instead.
extern "C" void audio_fade_out_all(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    write(rdram, audio_fade_flags, read(rdram, audio_fade_flags) | fade_started);
    fade(
        rdram, sound_on, sound_volume, [&] { call_game(rdram, ctx, sound_stop_all); },
        [&](int32_t v) {
            for (uint32_t c = 0; c < sound_channels; c++) {
                call_game(rdram, ctx, sound_set_volume, c, static_cast<uint32_t>(v));
            }
        });
    fade(
        rdram, music_on, music_volume, [&] { call_game(rdram, ctx, music_stop); },
        [&](int32_t v) { call_game(rdram, ctx, music_set_volume, static_cast<uint32_t>(v)); });
    if (read(rdram, sound_volume) + read(rdram, music_volume) == 0) {
        write(rdram, object, kernel::game_object::update, address_of::func_80021778);
    }
}

// func_80021778(object): counts the object's counter down and tells the
// owner once it has gone below 0.
extern "C" void func_80021778(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const int32_t count = read(rdram, object, object_counter);
    write(rdram, object, object_counter, count - 1);
    if (count < 0) {
        call_game(rdram, ctx, task_end, object); // the owner learns its worker has finished
    }
}
