// 300 video frames of the game's audio service with a looping synthetic song,
// every audio task run through the real microcode; the buffers handed to the
// audio interface are written as a WAV file, which Python's wave module reads
// back to find where the notes start.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "morvex_test/temp_folder.h"
#include "morvex_test/shell.h"
#include "note_timing.h"
#include "service_rig.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

constexpr int32_t output_rate = 11025;

// A 16-bit stereo PCM WAV file.
void write_wav(const std::filesystem::path& path, const std::vector<int16_t>& stereo, uint32_t rate) {
    std::ofstream out(path, std::ios::binary);
    const auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) out.put(static_cast<char>(v >> (8 * i)));
    };
    const auto u16 = [&](uint16_t v) {
        out.put(static_cast<char>(v));
        out.put(static_cast<char>(v >> 8));
    };
    const uint32_t bytes = static_cast<uint32_t>(stereo.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1); // PCM
    u16(2);
    u32(rate);
    u32(rate * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (int16_t s : stereo) u16(static_cast<uint16_t>(s));
}

// Reads the file with Python's wave module: its format, then the frames
// where sound begins after silence.
constexpr const char* onset_script = R"PY(
import sys, wave, array
with wave.open(sys.argv[1], "rb") as w:
    print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())
    samples = array.array("h", w.readframes(w.getnframes()))
if sys.byteorder == "big":
    samples.byteswap()
onsets, sounding = [], False
for frame in range(len(samples) // 2):
    now = samples[2 * frame] != 0 or samples[2 * frame + 1] != 0
    if now and not sounding:
        onsets.append(frame)
    sounding = now
print(" ".join(str(o) for o in onsets))
)PY";

class AudioServiceRun : public ServiceRig {};

TEST_F(AudioServiceRun, ThreeHundredFramesOfALoopingSongStartEveryNoteWherePredicted) {
    // A short constant wave per note: silence between notes.
    SoundSpec note{.wave_offset = 0, .wave_bytes = 200, .attack = 0, .decay = -1, .release = 0};
    const std::vector<uint32_t> ticks = {0, 200, 500, 960, 1500, 2200, 3000};
    constexpr uint32_t song_ticks = 3200;
    MidiTrack track;
    track.tempo(0, 400000); // 833 us a tick at 480 ticks a quarter
    uint32_t at = 0;
    for (uint32_t t : ticks) {
        track.event(t - at, {0x90, 60, 127}).event(20, {0x80, 60, 0});
        at = t + 20;
    }
    load_music({InstrumentSpec{.sounds = {note}}}, track.end(song_ticks - at).file(480));
    write_samples(sound_waves, std::vector<int16_t>(100, 12000));
    call(music_play, {new_object()});

    // The output queue varies, and with it the frame sizes.
    const size_t queued[] = {0, 156, 60, 100};
    for (int f = 0; f < 300; f++) {
        audio_out().frames_remaining = queued[f % 4];
        ASSERT_EQ(video_frame(), 1u) << f;
    }
    EXPECT_EQ(tasks_run, 300);
    EXPECT_EQ(read(rdram(), audio_frame_count), 300u);
    EXPECT_EQ(audio_out().buffers.size(), 299u) << "each buffer is handed over one frame later";
    EXPECT_EQ(read(rdram(), music_player_ptr), image_music_player);
    EXPECT_EQ(read(rdram(), image_music_player, seq_player::uspt), 833);

    // Every pass of the song, as far as the output reaches.
    const int64_t frames_out = static_cast<int64_t>(audio_out().stereo.size() / 2);
    std::vector<int64_t> times, others;
    for (int64_t pass = 0; pass < 4; pass++) {
        for (uint32_t t : ticks) {
            times.push_back((pass * song_ticks + t) * 833);
            others.push_back((pass * song_ticks + t + 20) * 833);
        }
        others.push_back((pass + 1) * song_ticks * 833); // the loop's jump back
    }
    std::vector<int32_t> expected;
    for (int32_t sample : predicted_samples(times, others, output_rate)) {
        if (sample + resampler_delay < frames_out) expected.push_back(sample + resampler_delay);
    }
    ASSERT_GE(expected.size(), 18u) << "close to three passes";

    morvex::test::TempFolder folder;
    const std::filesystem::path wav = folder / "song.wav";
    write_wav(wav, audio_out().stereo, output_rate);
    std::string output;
    ASSERT_EQ(morvex::test::run_python(onset_script, {wav.string()}, &output), 0) << output;
    std::istringstream lines(output);
    int channels = 0, width = 0, rate = 0;
    int64_t frames = 0;
    lines >> channels >> width >> rate >> frames;
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(width, 2);
    EXPECT_EQ(rate, output_rate);
    EXPECT_EQ(frames, frames_out);
    std::vector<int32_t> onsets_read;
    for (int32_t onset = 0; lines >> onset;) onsets_read.push_back(onset);
    EXPECT_EQ(onsets_read, expected);
}

} // namespace
} // namespace quellmar::test
