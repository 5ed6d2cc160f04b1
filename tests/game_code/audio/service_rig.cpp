/*
 * Runs the game's audio service against the emulated runtime. SetUp clears the captured output,
 * routes the runtime's audio callbacks into it, installs the audio image, creates the task queue
 * and calls audio_init. video_frame drives one frame: it processes completions, calls the frame
 * routine, and runs any queued task's command list on the test audio-task runner. attach and
 * load_music write test-built banks and MIDI into the game's own buffers and configure players
 * through library calls, while TearDown drains pending messages and unhooks the callbacks.
 */
#include "service_rig.h"

#include "game_kernel/memory_map.h"
#include "game_sdk/memory_map.h"
#include "game_test/callee_fakes.h"
#include "morvex/cartridge.h"
#include "morvex_test/asp_fixture.h"
#include "morvex_test/cartridge_builder.h"
#include "tessavarine/audio.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"

namespace quellmar::test {

using namespace quellmar::audio;

namespace {

constexpr uint32_t wave_area_bytes = 0x8000;
// Where osRecvMesg stores the received message.
constexpr uint32_t fifo_message = 0x80390500u;

// The runtime hands the buffer over as host words: the two samples of each
// word come right channel first.
void queue_samples(int16_t* samples, size_t count) {
    // Pairs are swapped into left-right order, and an odd final sample is dropped. With count 4
    // and samples a,b,c,d, the queue gets b,a,d,c and the buffer is recorded as 2 frames.
    for (size_t i = 0; i + 1 < count; i += 2) {
        audio_out().stereo.push_back(samples[i + 1]);
        audio_out().stereo.push_back(samples[i]);
    }
    audio_out().buffers.push_back(count / 2);
}

size_t frames_remaining() { return audio_out().frames_remaining; }

void set_frequency(uint32_t hz) { audio_out().frequency = hz; }

} // namespace

AudioOut& audio_out() {
    // Shared across tests as a function-local static, so SetUp assigns {} to clear it.
    static AudioOut out;
    return out;
}

void ServiceRig::SetUp() {
    tessavarine::set_main_thread();
    audio_out() = {};
    tessavarine::set_audio_callbacks({queue_samples, frames_remaining, set_frequency});
    callee_fakes().reset();
    install_audio_image(memory, {image_output_config, image_music_player, image_music_reader});
    ::osCreateMesgQueue(rdram(), kernel::task_fifo.address, kernel::task_fifo_messages.address, 4);
    // The wave area must exist before audio_init, since attach and load_music hand it to the bank
    // loaders.
    sound_waves = place(wave_area_bytes);
    call(audio_init);
}

void ServiceRig::TearDown() {
    // Completions still on their way would reach the next test's queue.
    tessavarine::dequeue_external_messages(rdram());
    tessavarine::set_audio_callbacks({});
}

void ServiceRig::use_cartridge() {
    morvex::test::CartridgeBuilder cartridge(0x800000);
    cartridge.pattern(0x7D0000, 0x30000, 0x10);
    std::vector<uint8_t> image = cartridge.bytes();
    morvex::set_rom_contents(std::move(image));
}

uint32_t ServiceRig::video_frame() {
    call(process_audio_completion);
    // Its result is what video_frame returns.
    const uint32_t on = call(func_80021338);
    // Flag 0 does not block; a result of 0 means an audio task was queued this frame.
    if (::osRecvMesg(rdram(), kernel::task_fifo.address, fifo_message, 0) == 0) {
        const uint32_t task = memory.u32(fifo_message);
        EXPECT_EQ(task, audio_task.address);
        const uint32_t list = read(rdram(), task, sdk::os_task::data_ptr);
        const uint32_t bytes = read(rdram(), task, sdk::os_task::data_size);
        morvex::test::AudioTask run{memory};
        // Command list entries are 8 bytes: two words each.
        for (uint32_t at = list; at < list + bytes; at += 8) {
            run.list.push_back({memory.u32(at), memory.u32(at + 4)});
        }
        run.run();
        tasks_run++;
    }
    return on;
}

uint32_t ServiceRig::attach(uint32_t channel, const std::vector<SoundSpec>& sounds) {
    const std::vector<uint8_t> bytes = bank_file({InstrumentSpec{.sounds = sounds}});
    const uint32_t buffer = read(rdram(), sound_bank_buffers[channel]);
    memory.write_bytes(buffer, bytes);
    // Marks the channel's bank as loaded before the player is set up on it.
    write(rdram(), sound_bank_loaded[channel], 1);
    call(sound_init_player, {buffer, sound_waves, channel});
    // The word at 0x0C of the bank: its first instrument.
    return memory.u32(memory.u32(buffer + 4) + 0x0C);
}

void ServiceRig::load_music(const std::vector<InstrumentSpec>& instruments, const std::vector<uint8_t>& midi,
                            int32_t loop_count) {
    const std::vector<uint8_t> bank = bank_file(instruments);
    const uint32_t file = read(rdram(), music_bank_buffer);
    memory.write_bytes(file, bank);
    write(rdram(), music_bank_size, static_cast<int32_t>(bank.size()));
    call(alBnkfNew, {file, sound_waves});

    const uint32_t data = place(static_cast<uint32_t>(midi.size()));
    memory.write_bytes(data, midi);
    write(rdram(), music_seq_data, data);
    write(rdram(), music_seq_size, static_cast<int32_t>(midi.size()));
    const uint32_t reader = read(rdram(), music_seq_ptr);
    const uint32_t player = read(rdram(), music_player_ptr);
    call(alSeqNew, {reader, data, static_cast<uint32_t>(midi.size())});
    // Loop from tick 0 to the end of the track (0xFFFFFFFF), with loop_count passes as alSeqpLoop
    // counts them.
    call(alSeqNewMarker, {reader, music_loop_start.address, 0});
    call(alSeqNewMarker, {reader, music_loop_end.address, 0xFFFFFFFFu});
    call(alSeqpLoop, {player, music_loop_start.address, music_loop_end.address, static_cast<uint32_t>(loop_count)});
    // The bank address is the word at offset 4 of the file after alBnkfNew.
    call(alSeqpSetBank, {player, memory.u32(file + 4)});
    call(alSeqpSetSeq, {player, reader});
    // The volume request is posted; it applies on the player's next handler call.
    call(alSeqpSetVol, {player, static_cast<uint32_t>(read(rdram(), music_volume_default))});
    write(rdram(), music_on, 1);
    write(rdram(), music_volume, read(rdram(), music_volume_default));
}

uint32_t ServiceRig::new_object() {
    const uint32_t object = place(kernel::game_object::size);
    // Each object gets its own 4-byte current_task slot.
    write(rdram(), object, kernel::game_object::current_task, place(4));
    return object;
}

} // namespace quellmar::test
