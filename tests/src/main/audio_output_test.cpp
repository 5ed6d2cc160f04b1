#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "morvex_test/eventually.h"
#include "morvex_test/game_thread_stop.h"
#include "pellnor/audio_output.h"

namespace pellnor {
namespace {

constexpr uint32_t bytes_per_frame = 8;

// Game buffer of `frames` frames whose left sample is the frame index and whose
// right sample is its negation, laid out as in RDRAM (halfwords swapped).
std::vector<int16_t> game_buffer(size_t frames) {
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; i++) {
        samples[i * 2 + 1] = static_cast<int16_t>(i + 1);     // left
        samples[i * 2] = static_cast<int16_t>(-(int)(i + 1)); // right
    }
    return samples;
}

SampleConverter converter_at(uint32_t input_rate, uint32_t output_rate) {
    SampleConverter converter;
    converter.set_input_rate(input_rate);
    converter.set_output_rate(output_rate);
    EXPECT_TRUE(converter.rebuild());
    return converter;
}

TEST(SampleConverter, EqualRatesKeepLengthAndRestoreChannelOrder) {
    SampleConverter converter = converter_at(48000, 48000);
    std::vector<int16_t> samples = game_buffer(800);
    auto out = converter.convert(samples.data(), samples.size(), 1.0f, 0);
    ASSERT_TRUE(out.has_value());
    // 4 carried frames in, 2 dropped at the start and 2 at the end.
    EXPECT_EQ(out->size_bytes(), 6400u);
    EXPECT_EQ((*out)[0], 0.0f);
    EXPECT_EQ((*out)[4], 1.0f / 32768.0f);
    EXPECT_EQ((*out)[5], -1.0f / 32768.0f);

    // The next buffer begins with the last frames of this one.
    auto next = converter.convert(samples.data(), samples.size(), 1.0f, 0);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ((*next)[0], 799.0f / 32768.0f);
    EXPECT_EQ((*next)[2], 800.0f / 32768.0f);
}

TEST(SampleConverter, ZeroVolumeQueuesSilenceOfNormalLength) {
    SampleConverter converter = converter_at(48000, 48000);
    std::vector<int16_t> samples = game_buffer(800);
    auto out = converter.convert(samples.data(), samples.size(), 0.0f, 0);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size_bytes(), 6400u);
    for (float value : *out) {
        ASSERT_EQ(value, 0.0f);
    }
}

TEST(SampleConverter, QueuedAudioHalvesWhatIsAdded) {
    struct Case {
        uint32_t queued_ms;
        size_t expected_bytes;
        size_t stride;
    };
    for (Case c : {Case{99, 6400, 1}, Case{150, 3200, 2}, Case{250, 1600, 4}, Case{10000, 0, 0}}) {
        SampleConverter converter = converter_at(48000, 48000);
        std::vector<int16_t> samples = game_buffer(800);
        uint32_t queued_bytes = 48 * c.queued_ms * bytes_per_frame;
        auto out = converter.convert(samples.data(), samples.size(), 1.0f, queued_bytes);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->size_bytes(), c.expected_bytes) << c.queued_ms;
        if (c.stride > 1) {
            // Frame j of the output is frame j * stride of the unshortened data,
            // which starts two carried (silent) frames early.
            EXPECT_EQ((*out)[2 * 3], static_cast<float>(3 * c.stride - 1) / 32768.0f) << c.queued_ms;
        }
    }
}

TEST(SampleConverter, ShortenedBuffersStayWholeFrames) {
    SampleConverter converter = converter_at(44100, 48000);
    std::vector<int16_t> samples = game_buffer(735);
    for (uint32_t queued_ms : {0u, 120u, 320u}) {
        auto out = converter.convert(samples.data(), samples.size(), 1.0f, 48 * queued_ms * bytes_per_frame);
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ(out->size_bytes() % bytes_per_frame, 0u);
        EXPECT_GT(out->size_bytes(), 0u);
    }
}

TEST(SampleConverter, FramesRemainingBeyondASixtiethOfASecond) {
    SampleConverter converter = converter_at(48000, 48000);
    EXPECT_EQ(converter.frames_remaining(0), 0u);
    EXPECT_EQ(converter.frames_remaining(800 * bytes_per_frame), 0u);
    EXPECT_EQ(converter.frames_remaining(1000 * bytes_per_frame), 200u);
    SampleConverter upsampling = converter_at(24000, 48000);
    // 2000 output frames are 1000 input frames; 400 make a sixtieth.
    EXPECT_EQ(upsampling.frames_remaining(2000 * bytes_per_frame), 600u);
}

// SDL's disk driver plays into a file, so the device receives exactly what a
// listener would hear: the queued frames in order, between silence.
TEST(AudioDevice, QueuedFramesReachTheDeviceInOrder) {
    std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("morvex-audio-" + std::to_string(::getpid()));
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    // The disk driver's own pacing (one buffer's duration per write): without
    // a delay it writes silence as fast as it can, and on a slow machine the
    // file grows by gigabytes before the queued buffer comes out.
    unsetenv("SDL_DISKAUDIODELAY");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    reset_audio(48000);
    set_frequency(48000);

    std::vector<int16_t> samples = game_buffer(800);
    queue_samples(samples.data(), samples.size());
    // The device's thread writes the file as it plays: wait until the buffer
    // has come out whole, 798 frames from its first non-silent sample.
    std::vector<float> data;
    size_t start = 0;
    const bool played = morvex::test::eventually([&] {
        std::ifstream in(file, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        data.resize(bytes.size() / sizeof(float));
        if (!data.empty()) {
            std::memcpy(data.data(), bytes.data(), data.size() * sizeof(float));
        }
        auto first = std::find_if(data.begin(), data.end(), [](float v) { return v != 0.0f; });
        start = static_cast<size_t>(first - data.begin());
        return first != data.end() && data.size() >= start + 798 * 2;
    });
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::filesystem::remove(file);
    ASSERT_TRUE(played) << "the queued buffer never came out whole";
    for (size_t frame = 0; frame < 798; frame++) {
        ASSERT_EQ(data[start + frame * 2], static_cast<float>(frame + 1) / 32768.0f) << frame;
        ASSERT_EQ(data[start + frame * 2 + 1], -static_cast<float>(frame + 1) / 32768.0f) << frame;
    }
}

// A game thread that asks for a rate the converter cannot be built for ends
// the process from there with the converter's line and SDL's reason.
TEST(AudioDevice, AConverterThatCannotBeBuiltEndsTheProcess) {
    SampleConverter reference;
    reference.set_input_rate(0);
    ASSERT_FALSE(reference.rebuild());
    const std::string reason = SDL_GetError();
    tessavarine::test::expect_stop_on_game_thread([](uint8_t*, morvex_context*) { set_frequency(0); },
                                                  "Error creating SDL audio converter: " + reason + "\n");
}

} // namespace
} // namespace pellnor
