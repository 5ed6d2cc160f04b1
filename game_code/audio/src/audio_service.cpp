// The game's audio service, built anew for every game mode: the heap, the
// synthesizer at the output rate, the music's sequence player, the three sound
// players, the audio task record and the buffers, always at the same
// addresses in the same order.

#include "audio_service.h"
#include "game_audio/functions.h"
#include "game_kernel/functions.h"
#include "game_sdk/memory_map.h"

using namespace quellmar;
using namespace quellmar::audio;

namespace {

// func_80020D20 passes this requested rate to osAiSetFrequency_morvex and uses the rate that call
// returns, so later sizes follow the returned rate rather than this constant.
constexpr int32_t output_rate = 11025;
constexpr uint32_t audio_frames_per_retrace = 1;
// Each command is two words, as emit writes them, so every command list is max_commands × 8 bytes;
// audio_allocate_buffers reads the value back from the output config.
constexpr int32_t max_commands = 0x1100;
// The same count is written as both the virtual and the physical voice limit.
constexpr int32_t synth_voices = 42;
constexpr int32_t synth_updates = 32;
constexpr uint8_t synth_reverb = 1;
constexpr int32_t player_voices = 42;
constexpr int32_t player_events = 48;
constexpr uint8_t player_channels = 16;
constexpr uint8_t player_debug_flags = 7;
constexpr int32_t channel_sounds = 42;
constexpr int32_t channel_events = 60;
// Each window's data must be at least window_bytes of audio_dma, since every cartridge read there
// fills one whole window.
constexpr uint32_t dma_windows_count = 8;
constexpr uint32_t dma_window_bytes = 128;
constexpr int32_t music_bank_bytes = 2048;
constexpr int32_t id_table_bytes = 60;
constexpr int32_t sound_bank_bytes = 5632;
constexpr int16_t out_frame_kind = 2;
constexpr uint32_t reset_retraces = 3;

// The task's microcode: fixed places in the game's code and data.
constexpr uint32_t task_audio = 2;
constexpr uint32_t ucode_boot = 0x80046490;
constexpr uint32_t ucode_boot_size = 0xD0;
constexpr uint32_t ucode = 0x80048450;
constexpr uint32_t ucode_data = 0x80056C20;
constexpr uint32_t ucode_data_size = 0x800;

// The source lines the game's allocations name to the heap.
constexpr uint32_t line_dma_window = 238;
// alHeapDBAlloc does not read the line word, so these values change no address or size.
constexpr uint32_t line_last_dma_window = 241;
constexpr uint32_t line_command_list = 244;
constexpr uint32_t line_out_frame = 250;
constexpr uint32_t line_out_samples = 253;
constexpr uint32_t line_music_bank = 255;
constexpr uint32_t line_id_table = 259;
constexpr uint32_t line_sound_bank = 260;

uint32_t heap() { return audio_heap_record.address; }

// alHeapDBAlloc rounds `bytes` up to 16 and returns 0 when the heap has no room; the result is
// stored unchecked.
uint32_t allocate(uint8_t* rdram, morvex_context* ctx, int32_t bytes, uint32_t line) {
    return heap_alloc(rdram, ctx, heap(), 1, bytes, line);
}

// Windows are consecutive records of audio_dma_buffer::size bytes, starting at dma_windows.
uint32_t dma_window(uint32_t index) { return dma_windows.address + index * audio_dma_buffer::size; }

// The frame size in samples: the samples of one video frame (or of
// `vi_frames` of them), rounded up to a multiple of 16, in single precision.
int32_t nominal_samples(uint32_t vi_frames, int32_t rate) {
    // Example with 1 frame at 11025: q = 183.75, truncated to 183, then raised to 184.
    const float q = static_cast<float>(vi_frames) * static_cast<float>(rate) / 60.0f;
    int32_t n = static_cast<int32_t>(q);
    // The truncation is raised by one whenever it fell short, giving the ceiling of q.
    if (static_cast<float>(n) < q) {
        n++;
    }
    // 184 is not a multiple of 16: 184 & ~15 = 176, plus 16 gives 192; a value already divisible
    // stays.
    if (n % 16 != 0) {
        n = (n & ~15) + 16;
    }
    return n;
}

} // namespace

// Only the type, the flags and the microcode fields get values; the stack, output and yield fields
// are zeroed.
extern "C" void audio_init_ostask(uint8_t* rdram, morvex_context*) {
    const uint32_t task = audio_task.address;
    write(rdram, task, sdk::os_task::type, task_audio);
    write(rdram, task, sdk::os_task::flags, 0);
    write(rdram, task, sdk::os_task::ucode_boot, ucode_boot);
    write(rdram, task, sdk::os_task::ucode_boot_size, ucode_boot_size);
    write(rdram, task, sdk::os_task::ucode, ucode);
    write(rdram, task, sdk::os_task::ucode_data, ucode_data);
    write(rdram, task, sdk::os_task::ucode_data_size, ucode_data_size);
    for (auto field : {sdk::os_task::dram_stack, sdk::os_task::dram_stack_size, sdk::os_task::output_buff,
                       sdk::os_task::output_buff_size, sdk::os_task::yield_data_ptr, sdk::os_task::yield_data_size}) {
        write(rdram, task, field, 0);
    }
}

// The per-mode state: silent until a loader attaches a bank or a sequence.
extern "C" void audio_clear_params(uint8_t* rdram, morvex_context* ctx) {
    write(rdram, music_bank_size, 0);
    write(rdram, music_seq_data, 0);
    write(rdram, unused_reset_words[0], 0);
    write(rdram, unused_reset_words[1], 0);
    // Resetting the frame count restarts the window ageing in handle_audio_dma_complete and the
    // out_frames index used by audio_reset.
    write(rdram, audio_frame_count, 0);
    write(rdram, dma_count, 0);
    write(rdram, command_list_index, 0);
    write(rdram, command_count, 0);
    write(rdram, stop_request_count, 0);
    write(rdram, last_out_frame, 0);
    write(rdram, audio_fade_flags, 0);
    write(rdram, music_on, 0);
    write(rdram, sound_on, 0);
    write(rdram, pan_frozen, 0);
    for (uint32_t c = 0; c < sound_channels; c++) {
        // Every channel's queue slot is set to -1, unlike the zeros above.
        write(rdram, queued_sounds[c], -1);
    }
    write(rdram, sound_volume, read(rdram, sound_volume_default));
    write(rdram, music_volume, read(rdram, music_volume_default));
    // The task record is rebuilt on every clear, so audio_reset also restores it.
    call_game(rdram, ctx, audio_init_ostask);
}

extern "C" void audio_init(uint8_t* rdram, morvex_context* ctx) {
    // The heap is initialised first because every constructor below allocates from it;
    // reinitialising it discards all earlier blocks.
    call_game(rdram, ctx, alHeapInit, heap(), audio_heap_memory.address, audio_heap_memory.size);
    call_game(rdram, ctx, audio_clear_params);
    // The output config must be filled before func_80020D20, which reads the rate and retrace
    // count, and before audio_allocate_buffers, which reads max_commands.
    const uint32_t output = read(rdram, audio_output_config_ptr);
    write(rdram, output, audio_output_config::output_rate, output_rate);
    write(rdram, output, audio_output_config::vi_frames, audio_frames_per_retrace);
    write(rdram, output, audio_output_config::max_commands, max_commands);

    // Both settings records live in this guest stack frame and are only passed to the constructors
    // called here.
    GuestFrame frame(ctx, 0x60);
    const uint32_t synth_settings = frame.local(0x18);
    write(rdram, synth_settings, synth_config::maxVVoices, synth_voices);
    write(rdram, synth_settings, synth_config::maxPVoices, synth_voices);
    write(rdram, synth_settings, synth_config::maxUpdates, synth_updates);
    write(rdram, synth_settings, synth_config::heap, heap());
    write(rdram, synth_settings, synth_config::fxType, synth_reverb);
    call_game(rdram, ctx, func_80020D20, synth_settings);

    const uint32_t player_settings = frame.local(0x40);
    write(rdram, player_settings, seq_player_config::maxVoices, player_voices);
    write(rdram, player_settings, seq_player_config::maxEvents, player_events);
    write(rdram, player_settings, seq_player_config::maxChannels, player_channels);
    write(rdram, player_settings, seq_player_config::debugFlags, player_debug_flags);
    write(rdram, player_settings, seq_player_config::heap, heap());
    write(rdram, player_settings, seq_player_config::initOsc, 0);
    write(rdram, player_settings, seq_player_config::updateOsc, 0);
    write(rdram, player_settings, seq_player_config::stopOsc, 0);
    call_game(rdram, ctx, alSeqpNew, music_player(rdram), player_settings);

    const uint32_t sound_settings = sound_player_settings.address;
    write(rdram, sound_settings, sound_player_config::maxSounds, channel_sounds);
    write(rdram, sound_settings, sound_player_config::maxEvents, channel_events);
    write(rdram, sound_settings, sound_player_config::heap, heap());
    // All channels' players are built from one shared settings record, in channel order, so their
    // heap blocks follow one another.
    for (uint32_t c = 0; c < sound_channels; c++) {
        call_game(rdram, ctx, alSndpNew, sound_player_of(c), sound_settings);
    }
    write(rdram, current_sound_player, sound_player_of(0));
}

// Allocations in the game's order, which fixes every buffer's address: the
// DMA windows' data, the two command lists, the three output frames with
// their sample buffers, the music bank buffer, then each channel's id table
// and bank buffer.
extern "C" void audio_allocate_buffers(uint8_t* rdram, morvex_context* ctx) {
    // Window 0 becomes the head with no neighbours, and each window k+1 is linked behind k, giving
    // a free chain 0 to 7 that starts at dma_windows, where audio_dmanew points first_free.
    write(rdram, dma_window(0), audio_link::next, 0);
    write(rdram, dma_window(0), audio_link::prev, 0);
    for (uint32_t k = 0; k + 1 < dma_windows_count; k++) {
        call_game(rdram, ctx, alLink, dma_window(k + 1), dma_window(k));
        // The loop allocates data for windows 0 to 6 only; the last window's data is allocated
        // after it.
        write(rdram, dma_window(k), audio_dma_buffer::data, allocate(rdram, ctx, dma_window_bytes, line_dma_window));
    }
    write(rdram, dma_window(dma_windows_count - 1), audio_dma_buffer::data,
          allocate(rdram, ctx, dma_window_bytes, line_last_dma_window));

    const int32_t commands = read(rdram, read(rdram, audio_output_config_ptr), audio_output_config::max_commands);
    for (uint32_t i = 0; i < command_lists.count; i++) {
        write(rdram, command_lists[i], allocate(rdram, ctx, commands * 8, line_command_list));
    }
    write(rdram, command_list_max, commands);

    for (uint32_t i = 0; i < out_frames.count; i++) {
        const uint32_t out = allocate(rdram, ctx, audio_out_frame::size, line_out_frame);
        write(rdram, out_frames[i], out);
        // alAudioFrame advances its output by 4 bytes per sample, so frame_samples_max × 4 bytes
        // holds the largest frame; func_80020D20 sets that maximum before calling here.
        write(rdram, out, audio_out_frame::samples,
              allocate(rdram, ctx, read(rdram, frame_samples_max) * 4, line_out_samples));
        write(rdram, out, audio_out_frame::kind, out_frame_kind);
        // The frame record stores its own address.
        write(rdram, out, audio_out_frame::self, out);
    }

    write(rdram, music_bank_buffer, allocate(rdram, ctx, music_bank_bytes, line_music_bank));
    for (uint32_t c = 0; c < sound_channels; c++) {
        write(rdram, sound_id_tables[c], allocate(rdram, ctx, id_table_bytes, line_id_table));
        // Each channel's id table and bank buffer are allocated in turn, so the two kinds of
        // buffer interleave in the heap.
        write(rdram, sound_bank_buffers[c], allocate(rdram, ctx, sound_bank_bytes, line_sound_bank));
        write(rdram, sound_bank_loaded[c], 0);
    }
}

// func_80020D20(synth config): the output rate the audio interface accepts,
// the frame sizes, the synthesizer, the buffers and the DMA completion queue.
extern "C" void func_80020D20(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t config = a0(ctx);
    // Clearing the flag makes the next audio_dmanew rebuild the window lists, with every window
    // free.
    write(rdram, dma_state.address, audio_dma_state::initialised, 0);
    // The synthesizer obtains its DMA routine through this factory, which returns audio_dma.
    write(rdram, config, synth_config::dmaproc, address_of::audio_dmanew);
    const uint32_t output = read(rdram, audio_output_config_ptr);
    const int32_t rate =
        static_cast<int32_t>(call_game(rdram, ctx, osAiSetFrequency_morvex,
                                       static_cast<uint32_t>(read(rdram, output, audio_output_config::output_rate))));
    write(rdram, config, synth_config::outputRate, rate);

    const int32_t nominal = nominal_samples(read(rdram, output, audio_output_config::vi_frames), rate);
    write(rdram, frame_samples_nominal, nominal);
    // With 192 nominal samples, frames may range from 176 to 288 samples; the maximum sizes the
    // output sample buffers.
    write(rdram, frame_samples_min, nominal - 16);
    write(rdram, frame_samples_max, nominal + 96);

    // alInit comes before audio_allocate_buffers so the synthesizer's blocks sit first in the
    // heap, and the buffers land at their fixed addresses behind them.
    call_game(rdram, ctx, alInit, audio_synthesizer.address, config);
    call_game(rdram, ctx, audio_allocate_buffers);
    // handle_audio_dma_complete drains this queue without blocking, one message per read started
    // in the frame.
    call_game(rdram, ctx, osCreateMesgQueue_morvex, dma_queue.address, dma_messages.address, dma_messages.count);
}

// At every mode change: the attached sounds are given back, one more frame
// runs, and the library is closed and built again.
extern "C" void audio_reset(uint8_t* rdram, morvex_context* ctx) {
    // audio_clear_params already sets audio_frame_count to 0 here, so the frame index taken below
    // is out_frames[0].
    call_game(rdram, ctx, audio_clear_params);
    for (uint32_t c = 0; c < sound_channels; c++) {
        if (read(rdram, sound_bank_loaded[c]) == 0) {
            continue;
        }
        const uint32_t player = sound_player_of(c);
        write(rdram, current_sound_player, player);
        // Ids are visited from the last to the first; each is made the player's current sound
        // before it is deallocated.
        for (int32_t i = read(rdram, sound_counts[c]) - 1; i >= 0; i--) {
            const uint32_t id = static_cast<uint32_t>(int32_t{sound_id(rdram, c, i)});
            call_game(rdram, ctx, alSndpSetSound, player, id);
            call_game(rdram, ctx, alSndpDeallocate, player, id);
        }
        write(rdram, sound_bank_loaded[c], 0);
        write(rdram, sound_counts[c], 0);
    }
    call_game(rdram, ctx, func_80020E54, read(rdram, out_frames[read(rdram, audio_frame_count) % out_frames.count]));
    call_game(rdram, ctx, handle_audio_dma_complete);
    // After alClose, audio_init reinitialises the heap and builds everything again at the same
    // addresses.
    call_game(rdram, ctx, alClose, audio_synthesizer.address);
    call_game(rdram, ctx, audio_init);
    // audio_reset returns only after three vertical retraces, each waited for through
    // sched_wait_vretrace.
    for (uint32_t i = 0; i < reset_retraces; i++) {
        call_game(rdram, ctx, sched_wait_vretrace, 0);
    }
}
