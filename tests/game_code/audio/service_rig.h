#pragma once
// The game's audio service on synthetic RDRAM: the values the game image
// gives, the runtime's audio interface with its output captured, the
// scheduler's task queue, banks and music loaded as the game's loaders do,
// and video frames whose audio task runs through the real microcode.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio_files.h"
#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"

namespace quellmar::test {

// Where the game image places the records the service finds through pointers.
inline constexpr uint32_t image_output_config = 0x80390200u;
inline constexpr uint32_t image_music_player = 0x80390300u;
inline constexpr uint32_t image_music_reader = 0x80390400u;

// What the runtime's audio interface was given, as the shell's callbacks see it.
struct AudioOut {
    std::vector<int16_t> stereo; // interleaved left, right, in the order handed over
    std::vector<size_t> buffers; // stereo frames of each buffer
    size_t frames_remaining = 0; // what the output reports still queued
    uint32_t frequency = 0;
};
AudioOut& audio_out();

class ServiceRig : public testing::Test, protected AudioRig {
protected:
    void SetUp() override;
    void TearDown() override;

    // A cartridge whose bytes from 0x7D0000 on are byte i = (0x10 + 7 i) & 0xFF.
    void use_cartridge();
    uint8_t cartridge_byte(uint32_t address) const { return static_cast<uint8_t>(0x10 + 7 * (address - 0x7D0000)); }

    // One video frame as the kernel drives it: the audio step, then the task
    // submission; a task sent to the scheduler runs through the microcode.
    // Returns func_80021338's result.
    uint32_t video_frame();
    // Tasks the scheduler was sent so far.
    int tasks_run = 0;

    // A channel's bank as the sound loaders attach it: the bank file copied
    // into the channel's buffer, then sound_init_player with the samples in
    // RAM. Returns the first instrument.
    uint32_t attach(uint32_t channel, const std::vector<SoundSpec>& sounds);
    // The music as the music loaders set it up: bank, sequence, markers at
    // the start and the end, the loop, bank, sequence and volume requests.
    void load_music(const std::vector<InstrumentSpec>& instruments, const std::vector<uint8_t>& midi,
                    int32_t loop_count = -1);
    // A game object whose owner word the audio commands notify.
    uint32_t new_object();

    uint32_t sound_waves = 0; // raw samples the test's sounds play, in RAM
};

} // namespace quellmar::test
