// The game's audio service: start-up at the game's addresses, the rebuild at
// every mode change, frame sizing, one frame per video frame with its buffer
// and task, silence while audio is off, and the cartridge DMA cache.

#include <gtest/gtest.h>

#include <vector>

#include "game_sdk/memory_map.h"
#include "game_test/callee_fakes.h"
#include "morvex_abi/ultra.h"
#include "service_rig.h"
#include "tessavarine/message_queue.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

constexpr uint32_t heap_base = 0x80081AD0u; // the heap memory rounded up to 16
// The heap memory's start plus its size, 0x800A44C8, the highest value the start-up test allows
// for the heap's cur.
constexpr uint32_t heap_end = 0x80081AC8u + 0x22A00u;

class AudioService : public ServiceRig {
protected:
    uint32_t out_frame(uint32_t i) { return read(rdram(), out_frames[i]); }
    // The windows are 20-byte records laid out back to back, so window(3) is dma_windows.address +
    // 60.
    uint32_t window(uint32_t i) { return dma_windows.address + 20 * i; }
    uint32_t dma_field(Field<uint32_t> f) { return read(rdram(), dma_state.address, f); }
    // Returns the physical address where the `length` bytes at `address` can be read.
    uint32_t fetch(uint32_t address, uint32_t length) { return call(audio_dma, {address, length, 0}); }
    // The windows in use, in list order, by their starts.
    std::vector<uint32_t> used_starts() {
        std::vector<uint32_t> out;
        for (uint32_t w = dma_field(audio_dma_state::first_used); w != 0; w = read(rdram(), w, audio_link::next)) {
            out.push_back(read(rdram(), w, audio_dma_buffer::start));
        }
        return out;
    }
    size_t free_windows() {
        size_t n = 0;
        for (uint32_t w = dma_field(audio_dma_state::first_free); w != 0; w = read(rdram(), w, audio_link::next)) n++;
        return n;
    }
    // The tests below show what this handler does: it takes the read completions, clears
    // dma_count, counts the frame and ages the windows.
    void end_frame() { call(handle_audio_dma_complete); }
    bool holds_cartridge_bytes(uint32_t physical, uint32_t address, uint32_t length) {
        for (uint32_t i = 0; i < length; i++) {
            // Reads each byte through kseg0 (the physical address ORed with 0x80000000) and
            // compares it with the cartridge's byte.
            if (memory.u8(0x80000000u | (physical + i)) != cartridge_byte(address + i)) return false;
        }
        return true;
    }
    // Every address the start-up hands out, in one list.
    std::vector<uint32_t> layout() {
        // The reset test compares this list from before and after the reset, so any address that
        // moves shows up as a difference.
        std::vector<uint32_t> out = {read(rdram(), audio_heap_record.address, audio_heap::cur)};
        for (uint32_t i = 0; i < 8; i++) out.push_back(read(rdram(), window(i), audio_dma_buffer::data));
        for (uint32_t i = 0; i < 2; i++) out.push_back(read(rdram(), command_lists[i]));
        for (uint32_t i = 0; i < 3; i++) {
            out.push_back(out_frame(i));
            out.push_back(read(rdram(), out_frame(i), audio_out_frame::samples));
        }
        out.push_back(read(rdram(), music_bank_buffer));
        for (uint32_t c = 0; c < 3; c++) {
            out.push_back(read(rdram(), sound_id_tables[c]));
            out.push_back(read(rdram(), sound_bank_buffers[c]));
            // The three sound players are 88 bytes apart.
            out.push_back(read(rdram(), sound_players.address + 88 * c, sound_player::sndState));
        }
        out.push_back(read(rdram(), image_music_player, seq_player::chanState));
        out.push_back(read(rdram(), image_music_player, seq_player::vFreeList));
        out.push_back(read(rdram(), audio_synthesizer.address, audio_synth::outputFilter));
        out.push_back(read(rdram(), audio_synthesizer.address, audio_synth::paramFree));
        return out;
    }
};

TEST_F(AudioService, StartUpBuildsTheLibraryAtTheGamesAddresses) {
    EXPECT_EQ(audio_out().frequency, 11025u);
    EXPECT_EQ(read(rdram(), image_output_config, audio_output_config::output_rate), 11025);
    EXPECT_EQ(read(rdram(), image_output_config, audio_output_config::vi_frames), 1u);
    EXPECT_EQ(read(rdram(), image_output_config, audio_output_config::max_commands), 0x1100);
    // 11025 / 60 is 183.75, which rounds up to 192.
    EXPECT_EQ(read(rdram(), frame_samples_nominal), 192) << "183.75 rounded up to 16";
    EXPECT_EQ(read(rdram(), frame_samples_min), 176);
    EXPECT_EQ(read(rdram(), frame_samples_max), 288);
    // 4352 is 0x1100, the max_commands checked above.
    EXPECT_EQ(read(rdram(), command_list_max), 4352);

    const uint32_t task = audio_task.address;
    EXPECT_EQ(read(rdram(), task, sdk::os_task::type), 2u);
    EXPECT_EQ(read(rdram(), task, sdk::os_task::ucode_boot), 0x80046490u);
    EXPECT_EQ(read(rdram(), task, sdk::os_task::ucode_boot_size), 0xD0u);
    EXPECT_EQ(read(rdram(), task, sdk::os_task::ucode), 0x80048450u);
    EXPECT_EQ(read(rdram(), task, sdk::os_task::ucode_data), 0x80056C20u);
    EXPECT_EQ(read(rdram(), task, sdk::os_task::ucode_data_size), 0x800u);

    // The synthesizer first, then the buffers in the game's order, then the players.
    EXPECT_EQ(read(rdram(), synth_ptr), audio_synthesizer.address);
    EXPECT_EQ(read(rdram(), audio_synthesizer.address, audio_synth::outputRate), 11025);
    EXPECT_EQ(read(rdram(), audio_synthesizer.address, audio_synth::numPVoices), 42);
    // The output filter is the first thing taken from the heap, at its 16-byte-aligned start.
    EXPECT_EQ(read(rdram(), audio_synthesizer.address, audio_synth::outputFilter), heap_base);
    // The windows are linked in order both ways, and their data areas are 128 bytes apart.
    for (uint32_t i = 0; i < 8; i++) {
        EXPECT_EQ(read(rdram(), window(i), audio_link::next), i < 7 ? window(i + 1) : 0u);
        EXPECT_EQ(read(rdram(), window(i), audio_link::prev), i > 0 ? window(i - 1) : 0u);
        if (i > 0) {
            EXPECT_EQ(read(rdram(), window(i), audio_dma_buffer::data),
                      read(rdram(), window(i - 1), audio_dma_buffer::data) + 128);
        }
    }
    const uint32_t list0 = read(rdram(), command_lists[0]);
    // Command list 0 begins right after the last window's 128 bytes.
    EXPECT_EQ(list0, read(rdram(), window(7), audio_dma_buffer::data) + 128);
    // Each list holds 4352 commands of 8 bytes, 34816 bytes in all.
    EXPECT_EQ(read(rdram(), command_lists[1]), list0 + 34816);
    // Each output frame is a 128-byte record followed by 1152 bytes of samples: 288 stereo 16-bit
    // samples, matching frame_samples_max.
    uint32_t next = list0 + 2 * 34816;
    for (uint32_t i = 0; i < 3; i++) {
        EXPECT_EQ(out_frame(i), next);
        EXPECT_EQ(read(rdram(), out_frame(i), audio_out_frame::samples), next + 128);
        EXPECT_EQ(read(rdram(), out_frame(i), audio_out_frame::kind), 2);
        EXPECT_EQ(read(rdram(), out_frame(i), audio_out_frame::self), next);
        next += 128 + 1152;
    }
    EXPECT_EQ(read(rdram(), music_bank_buffer), next);
    next += 2048;
    // Each sound channel gets a 64-byte ID table followed by a 5632-byte bank buffer.
    for (uint32_t c = 0; c < 3; c++) {
        EXPECT_EQ(read(rdram(), sound_id_tables[c]), next);
        EXPECT_EQ(read(rdram(), sound_bank_buffers[c]), next + 64);
        EXPECT_EQ(read(rdram(), sound_bank_loaded[c]), 0u);
        next += 64 + 5632;
    }
    EXPECT_EQ(read(rdram(), image_music_player, seq_player::chanState), next) << "the music player follows";
    for (uint32_t c = 0; c < 3; c++) {
        const uint32_t player = sound_players.address + 88 * c;
        EXPECT_NE(read(rdram(), player, sound_player::sndState), 0u);
        // A non-zero link shows the player's event pool was built.
        EXPECT_NE(read(rdram(), player + sound_player::evtq.offset, audio_link::next), 0u) << "its event pool";
    }
    EXPECT_LE(read(rdram(), audio_heap_record.address, audio_heap::cur), heap_end) << "everything fits the heap";

    // The clients: the three sound players, newest first, then the music.
    uint32_t client = read(rdram(), audio_synthesizer.address, audio_synth::head);
    // The players sit 88 bytes apart (0x80081780 − 0x80081728 = 0x58), so the head, 0x800817D8, is
    // the third. The music is last in the list, so it was added first.
    for (uint32_t expected : {0x800817D8u, 0x80081780u, 0x80081728u, image_music_player}) {
        EXPECT_EQ(client, expected);
        client = read(rdram(), client, synth_client::next);
    }
    EXPECT_EQ(client, 0u);
    EXPECT_EQ(read(rdram(), image_music_player, seq_player::maxChannels), 16u);
    EXPECT_EQ(read(rdram(), 0x800817D8u, sound_player::maxSounds), 42);
    // The current player is the first of the three, at the lowest address.
    EXPECT_EQ(read(rdram(), current_sound_player), 0x80081728u);
    EXPECT_EQ(dma_field(audio_dma_state::first_free), window(0)) << "the load filters opened the DMA cache";
    EXPECT_EQ(dma_field(audio_dma_state::first_used), 0u);
    EXPECT_EQ(memory.u32(dma_queue.address + 0x10), 32u) << "the completion queue holds 32 messages";
    // -1 marks a channel with no queued sound.
    for (uint32_t c = 0; c < 3; c++) EXPECT_EQ(read(rdram(), queued_sounds[c]), -1);
}

TEST_F(AudioService, AResetRebuildsEverythingAtTheSameAddresses) {
    const std::vector<uint32_t> before = layout();
    attach(1, {SoundSpec{.wave_bytes = 64}, SoundSpec{.wave_bytes = 64}});
    // Each value is moved off its start-up default, so the checks after the reset prove it was
    // restored.
    write(rdram(), music_on, 1);
    write(rdram(), pan_frozen, 1);
    write(rdram(), audio_fade_flags, 1);
    write(rdram(), sound_volume, 5);
    write(rdram(), music_volume, 6);
    write(rdram(), queued_sounds[1], 1);
    // Four frames move the frame count, the list index and the last output frame away from their
    // start values.
    for (int i = 0; i < 4; i++) video_frame();
    ASSERT_NE(read(rdram(), audio_frame_count), 0u);

    call(audio_reset);
    EXPECT_EQ(layout(), before);
    // The reset waits for three vertical retraces, each with the argument 0.
    EXPECT_EQ(callee_fakes().texts("sched_wait_vretrace"),
              (std::vector<std::string>{"sched_wait_vretrace(0)", "sched_wait_vretrace(0)", "sched_wait_vretrace(0)"}));
    EXPECT_EQ(read(rdram(), sound_on), 0u);
    EXPECT_EQ(read(rdram(), music_on), 0u);
    EXPECT_EQ(read(rdram(), pan_frozen), 0u);
    EXPECT_EQ(read(rdram(), audio_fade_flags), 0u);
    EXPECT_EQ(read(rdram(), sound_volume), 0x7FFF);
    EXPECT_EQ(read(rdram(), music_volume), 0x7FFF);
    EXPECT_EQ(read(rdram(), queued_sounds[1]), -1);
    EXPECT_EQ(read(rdram(), sound_bank_loaded[1]), 0u);
    EXPECT_EQ(read(rdram(), sound_counts[1]), 0);
    EXPECT_EQ(read(rdram(), audio_frame_count), 0u);
    EXPECT_EQ(read(rdram(), last_out_frame), 0u);
    EXPECT_EQ(read(rdram(), command_list_index), 0);
    // The window list is relinked in its start-up order.
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(read(rdram(), window(i), audio_link::next), i < 7 ? window(i + 1) : 0u);
}

TEST_F(AudioService, FramesShrinkWhenOutputPilesUp) {
    struct Case {
        size_t frames_queued;  // what the output reports
        uint32_t samples_seen; // what the game sees queued, after the runtime's margin
        int16_t frame;
    };
    // In these cases the frame is 288 less samples_seen rounded up to 16, but never below 176. For
    // example, 54 rounds to 64, and 288 − 64 = 224. The runtime's margin is 46 in every case, so
    // 60 queued frames become 14 samples seen.
    const Case cases[] = {{0, 0, 288},     {60, 14, 272},   {100, 54, 224},
                          {156, 110, 176}, {335, 289, 176}, {2000, 1954, 176}};
    write(rdram(), sound_on, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frames_queued);
        audio_out().frames_remaining = c.frames_queued;
        // The output frames rotate through three records, so this video frame fills record count %
        // 3.
        const uint32_t frame = out_frame(read(rdram(), audio_frame_count) % 3);
        video_frame();
        EXPECT_EQ(read(rdram(), frame, audio_out_frame::count), c.frame);
        EXPECT_EQ(read(rdram(), last_out_frame), frame);
    }
}

TEST_F(AudioService, EachFrameHandsOverThePreviousBufferAndSendsItsTask) {
    write(rdram(), sound_on, 1);
    // Set to a non-zero value so the check below proves the frame clears it.
    write(rdram(), stop_request_count, 3);
    EXPECT_EQ(video_frame(), 1u);
    EXPECT_EQ(tasks_run, 1);
    EXPECT_TRUE(audio_out().buffers.empty()) << "the first frame has nothing to hand over";
    EXPECT_EQ(read(rdram(), stop_request_count), 0);
    const uint32_t task = audio_task.address;
    EXPECT_EQ(read(rdram(), task, sdk::os_task::data_ptr), read(rdram(), command_lists[0]));
    // The task's data is 8 bytes per command written.
    EXPECT_EQ(read(rdram(), task, sdk::os_task::data_size), 8u * static_cast<uint32_t>(read(rdram(), command_count)));
    EXPECT_GT(read(rdram(), command_count), 0);
    EXPECT_EQ(read(rdram(), last_out_frame), out_frame(0));
    EXPECT_EQ(read(rdram(), command_list_index), 1);
    EXPECT_EQ(read(rdram(), audio_frame_count), 1u);

    // With 156 frames queued, the next frame shrinks to 176, as in the table above.
    audio_out().frames_remaining = 156;
    EXPECT_EQ(video_frame(), 1u);
    // Frame 0 was 288 samples long because nothing was queued when it was built.
    EXPECT_EQ(audio_out().buffers, std::vector<size_t>{288}) << "frame 0's buffer, now that its task has run";
    EXPECT_EQ(read(rdram(), task, sdk::os_task::data_ptr), read(rdram(), command_lists[1]));
    EXPECT_EQ(read(rdram(), last_out_frame), out_frame(1));
    // The index alternates between the two command lists.
    EXPECT_EQ(read(rdram(), command_list_index), 0);
    video_frame();
    video_frame();
    // frames_remaining stays at 156, so frames 1 and 2 are also 176 samples long.
    EXPECT_EQ(audio_out().buffers, (std::vector<size_t>{288, 176, 176}));
    EXPECT_EQ(read(rdram(), last_out_frame), out_frame(0)) << "three buffers in turn";
    EXPECT_EQ(tasks_run, 4);
    EXPECT_EQ(read(rdram(), audio_frame_count), 4u);
}

TEST_F(AudioService, NothingRunsWhileMusicAndSoundAreOff) {
    // Queues a sound while sound_on and music_on both stay off.
    write(rdram(), queued_sounds[0], 0);
    for (int i = 0; i < 3; i++) EXPECT_EQ(video_frame(), 0u);
    EXPECT_EQ(tasks_run, 0);
    EXPECT_TRUE(audio_out().buffers.empty());
    EXPECT_EQ(read(rdram(), audio_frame_count), 0u) << "the frame count stands still";
    EXPECT_EQ(read(rdram(), command_count), 0);
    EXPECT_EQ(read(rdram(), audio_synthesizer.address, audio_synth::curSamples), 0) << "no frame was built";
    EXPECT_EQ(read(rdram(), queued_sounds[0]), 0) << "queued sounds wait";
}

TEST_F(AudioService, RamDataIsUsedInPlace) {
    // A RAM address is masked to its physical address, 0x00123456, without any read being made.
    EXPECT_EQ(fetch(0x80123456u, 500), 0x00123456u);
    EXPECT_EQ(read(rdram(), dma_count), 0u);
    EXPECT_TRUE(used_starts().empty());
}

TEST_F(AudioService, CartridgeDataComesThroughWindowsSortedByStart) {
    use_cartridge();
    // An odd address reads the window from the even address below it.
    const uint32_t first = fetch(0x7DE881, 16);
    const uint32_t data = read(rdram(), window(0), audio_dma_buffer::data);
    EXPECT_EQ(first, (data & 0x1FFFFFFFu) + 1);
    EXPECT_EQ(read(rdram(), window(0), audio_dma_buffer::start), 0x7DE880u);
    EXPECT_TRUE(holds_cartridge_bytes(first - 1, 0x7DE880, 128)) << "always a whole window";
    EXPECT_EQ(read(rdram(), dma_count), 1u);

    // Inside the window: a hit, no new read.
    EXPECT_EQ(fetch(0x7DE8A0, 32), (data & 0x1FFFFFFFu) + 0x20);
    // 0x7DE880 + 128 = 0x7DE900, exactly the window's end, so the request is still a hit.
    EXPECT_EQ(fetch(0x7DE880, 128), data & 0x1FFFFFFFu) << "ends at the window's last byte";
    EXPECT_EQ(read(rdram(), dma_count), 1u);

    // Past the window's end: a new window from the request.
    const uint32_t crossing = fetch(0x7DE8F0, 32);
    EXPECT_TRUE(holds_cartridge_bytes(crossing, 0x7DE8F0, 32));
    EXPECT_EQ(read(rdram(), dma_count), 2u);
    fetch(0x7DE000, 8);   // before every window: the new head
    fetch(0x7DE8C0, 200); // longer than a window: only its first 128 bytes come from the cartridge
    // The list is sorted by start, not by fetch order: the fetches came in the order 880, 8F0,
    // 000, 8C0.
    EXPECT_EQ(used_starts(), (std::vector<uint32_t>{0x7DE000, 0x7DE880, 0x7DE8C0, 0x7DE8F0}));
    // Four of the eight windows are in use.
    EXPECT_EQ(free_windows(), 4u);

    // The frame collects one completion per read.
    end_frame();
    EXPECT_EQ(memory.u32(dma_queue.address + 8), 0u) << "every completion was taken";
    EXPECT_EQ(read(rdram(), dma_count), 0u);
    EXPECT_EQ(read(rdram(), audio_frame_count), 1u);
}

TEST_F(AudioService, WindowsReturnTwoFramesAfterTheirLastUse) {
    use_cartridge();
    // Both windows are last used in frame 0.
    fetch(0x7DE000, 16); // frame 0
    fetch(0x7DF000, 16);
    end_frame();
    end_frame();
    EXPECT_EQ(used_starts().size(), 2u) << "still there after frames 0 and 1";
    fetch(0x7DF010, 16); // frame 2: a hit keeps the second window
    EXPECT_EQ(read(rdram(), dma_count), 0u);
    end_frame();
    // A window goes back at the end of the second frame after its last use. The first was last
    // used in frame 0 and returns at the end of frame 2; the second was refreshed in frame 2 and
    // returns at the end of frame 4.
    EXPECT_EQ(used_starts(), std::vector<uint32_t>{0x7DF000}) << "the first went back at the end of frame 2";
    EXPECT_EQ(free_windows(), 7u);
    end_frame();
    end_frame();
    EXPECT_TRUE(used_starts().empty());
    EXPECT_EQ(free_windows(), 8u);
}

// The game relies on never needing more than eight windows in three frames;
// when it does, the miss takes the window used longest ago instead of
// following a null pointer.
TEST_F(AudioService, AMissWithEveryWindowInUseTakesTheOldest) {
    use_cartridge();
    // Eight starts 0x400 apart, each one a miss that takes its own window.
    const uint32_t starts[] = {0x7DE000, 0x7DE400, 0x7DE800, 0x7DEC00, 0x7DF000, 0x7DF400, 0x7DF800, 0x7DFC00};
    for (uint32_t i = 0; i < 8; i++) {
        fetch(starts[i], 16);
        // Three windows are used in frame 0, three in frame 1 and two in frame 2, so none is old
        // enough to go back.
        if (i == 2 || i == 5) end_frame(); // frames 0, 1 and 2
    }
    ASSERT_EQ(free_windows(), 0u);
    // The list is sorted by start and these starts rise with age, so the head, 0x7DE000, is also
    // the oldest.
    const uint32_t oldest = dma_field(audio_dma_state::first_used);
    const uint32_t fresh = fetch(0x7E0000, 64);
    EXPECT_EQ(fresh, read(rdram(), oldest, audio_dma_buffer::data) & 0x1FFFFFFFu)
        << "the window of frame 0's first read";
    EXPECT_TRUE(holds_cartridge_bytes(fresh, 0x7E0000, 128));
    // 0x7DE000 is gone, and 0x7E0000 is sorted to the end.
    EXPECT_EQ(used_starts(),
              (std::vector<uint32_t>{0x7DE400, 0x7DE800, 0x7DEC00, 0x7DF000, 0x7DF400, 0x7DF800, 0x7DFC00, 0x7E0000}));
    EXPECT_EQ(free_windows(), 0u);
    // 0x7DD000 is below every other start, so its window becomes the list's new head.
    const uint32_t before = fetch(0x7DD000, 16); // again: frame 0's other windows go next, the head of the list
    EXPECT_TRUE(holds_cartridge_bytes(before, 0x7DD000, 128));
    EXPECT_EQ(used_starts().front(), 0x7DD000u);
    EXPECT_EQ(used_starts().size(), 8u);
}

} // namespace
} // namespace quellmar::test
