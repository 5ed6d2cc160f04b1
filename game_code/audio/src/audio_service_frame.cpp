// One audio frame per video frame: the buffer finished in the previous frame
// goes to the audio interface, the next frame is sized by what is still
// queued for playback, the synthesizer writes its command list, and the audio
// task goes to the scheduler ahead of the frame's graphics.

#include "audio_service.h"
#include "game_audio/functions.h"
#include "game_kernel/memory_map.h"
#include "game_sdk/memory_map.h"
#include "morvex_abi/ultra.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

constexpr int32_t frame_headroom = 96; // samples above the nominal frame

bool audio_on(uint8_t* rdram) { return read(rdram, music_on) + read(rdram, sound_on) != 0; }

uint32_t current_out_frame(uint8_t* rdram) {
    return read(rdram, out_frames[read(rdram, audio_frame_count) % out_frames.count]);
}

// Samples of the next frame: fewer when output piles up in the playback
// queue, in steps of 16, never below the minimum.
int16_t frame_samples(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t queued = call_game(rdram, ctx, osAiGetLength_morvex) >> 2; // stereo frames
    const int32_t minimum = read(rdram, frame_samples_min);
    const int32_t wanted =
        wrapping_add(wrapping_sub(read(rdram, frame_samples_nominal), static_cast<int32_t>(queued)), frame_headroom);
    const int32_t count = wanted < 0 ? minimum : (wanted & 0xFFF0);
    return static_cast<int16_t>(count < minimum ? minimum : count);
}

} // namespace

// func_80020E54(out frame): v0 = 1 when the frame produced commands.
extern "C" void func_80020E54(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t frame = a0(ctx);
    if (read(rdram, stop_request_count) != 0) {
        write(rdram, stop_request_count, 0);
    }
    const uint32_t out =
        call_game(rdram, ctx, osVirtualToPhysical_morvex, read(rdram, frame, audio_out_frame::samples));
    // The previous frame's task has run since: its buffer is ready to play.
    if (const uint32_t last = read(rdram, last_out_frame); last != 0) {
        call_game(rdram, ctx, osAiSetNextBuffer_morvex, read(rdram, last, audio_out_frame::samples),
                  static_cast<uint32_t>(read(rdram, last, audio_out_frame::count) * 4));
    }
    write(rdram, frame, audio_out_frame::count, frame_samples(rdram, ctx));

    const uint32_t list = read(rdram, command_lists[static_cast<uint32_t>(read(rdram, command_list_index)) & 1]);
    const uint32_t end = call_game(rdram, ctx, alAudioFrame, list, command_count.address, out,
                                   static_cast<uint32_t>(int32_t{read(rdram, frame, audio_out_frame::count)}));
    if (read(rdram, command_count) == 0) {
        return_u32(ctx, 0);
        return;
    }
    write(rdram, audio_task.address, sdk::os_task::data_ptr, list);
    write(rdram, audio_task.address, sdk::os_task::data_size, (end - list) & ~7u);
    write(rdram, last_out_frame, read(rdram, current_out_frame(rdram), audio_out_frame::self));
    write(rdram, command_list_index, read(rdram, command_list_index) ^ 1);
    return_u32(ctx, 1);
}

// Once per video frame, after the scene is built; nothing while audio is off.
extern "C" void process_audio_completion(uint8_t* rdram, morvex_context* ctx) {
    if (!audio_on(rdram)) {
        return;
    }
    write(rdram, command_count, 0);
    if (call_game(rdram, ctx, func_80020E54, current_out_frame(rdram)) == 1) {
        call_game(rdram, ctx, handle_audio_dma_complete);
    }
}

// func_80021338: sends the audio task, then retries the queued sounds, whose
// players had to be stopped first. v0 = 1 when audio is on.
extern "C" void func_80021338(uint8_t* rdram, morvex_context* ctx) {
    if (!audio_on(rdram)) {
        return_u32(ctx, 0);
        return;
    }
    if (read(rdram, command_count) != 0) {
        call_game(rdram, ctx, osSendMesg_morvex, kernel::task_fifo.address, audio_task.address,
                  morvex::ultra::mesg_block);
    }
    for (uint32_t c = 0; c < sound_channels; c++) {
        if (const int32_t queued = read(rdram, queued_sounds[c]); queued >= 0) {
            call_game(rdram, ctx, sound_play, c, static_cast<uint32_t>(queued));
        }
    }
    return_u32(ctx, 1);
}
