/*
 * Turns the game's 16-bit stereo samples into 32-bit float stereo at the device's rate and pushes
 * them onto a queued SDL audio device, with no callback. reset_audio opens the device once and
 * fixes the output rate, and set_frequency changes the input rate; both rebuild the one shared SDL
 * converter. queue_samples scales by the main volume and converts, and it drops frames as the
 * device's queue grows. get_frames_remaining tells the runtime how far the queue is past eight
 * sixtieths of a second.
 */
#include "pellnor/audio_output.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "morvex_abi/stop.h"
#include "pellnor/exit_error.h"
#include "pellnor/settings_store.h"

namespace pellnor {
namespace {

constexpr uint32_t bytes_per_frame = 2 * sizeof(float);
// The last 8 floats (4 frames) of each buffer are fed again at the front of the next, so the
// resampler sees a continuous signal across buffer edges.
constexpr uint32_t carried_floats = 8;
// Each 100 ms already queued halves what the next buffer adds.
constexpr uint64_t halving_step_us = 100000;

} // namespace

bool SampleConverter::rebuild() {
    if (SDL_BuildAudioCVT(&converter_, AUDIO_F32, 2, static_cast<int>(input_rate_), AUDIO_F32, 2,
                          static_cast<int>(output_rate_)) < 0) {
        return false;
    }
    // The 4 carried frames as output frames: input 32000 and output 48000 give 48000*4/32000 = 6
    // frames cut from each converted buffer.
    discarded_output_frames_ = output_rate_ * 4 / input_rate_;
    return true;
}

std::optional<std::span<const float>> SampleConverter::convert(const int16_t* samples, size_t count, float volume,
                                                               uint32_t queued_bytes) {
    // An odd trailing value has no partner channel; it is left out.
    count &= ~size_t{1};
    size_t n = count + carried_floats;
    // SDL converts in place, so the buffer must hold len_mult times the input.
    size_t needed = std::max(n, n * static_cast<size_t>(std::max(converter_.len_mult, 1)));
    if (work_.size() < needed) {
        work_.resize(needed);
    }
    std::copy(std::begin(carry_over_), std::end(carry_over_), work_.begin());
    for (size_t i = 0; i < count; i += 2) {
        // RDRAM swaps the two halfwords of each word; this puts left and right back.
        work_[carried_floats + i] = samples[i + 1] / 32768.0f * volume;
        work_[carried_floats + i + 1] = samples[i] / 32768.0f * volume;
    }
    // Saved before SDL_ConvertAudio, which overwrites work_ in place.
    std::copy_n(work_.begin() + static_cast<ptrdiff_t>(count), carried_floats, carry_over_);

    converter_.buf = reinterpret_cast<Uint8*>(work_.data());
    converter_.len = static_cast<int>(n * sizeof(float));
    if (SDL_ConvertAudio(&converter_) < 0) {
        return std::nullopt;
    }

    // Example: 38400 queued bytes are 4800 frames, which at an input rate of 32000 give 150000 us
    // and one halving.
    uint64_t queued_us = uint64_t{queued_bytes} / bytes_per_frame * 1000000 / std::max(input_rate_, 1u);
    uint64_t discarded_bytes = uint64_t{discarded_output_frames_} * bytes_per_frame;
    uint64_t converted_bytes = static_cast<uint64_t>(std::max(converter_.len_cvt, 0));
    if (converted_bytes <= discarded_bytes) {
        return std::span<const float>();
    }
    // Half of the discarded frames go at the start, the other half at the end.
    float* start = work_.data() + discarded_output_frames_;
    uint64_t bytes = converted_bytes - discarded_bytes;

    uint64_t halvings = queued_us / halving_step_us;
    if (halvings > 0) {
        // Whole frames only: a partial frame would swap the channels of
        // everything queued after it.
        uint64_t frames = halvings >= 32 ? 0 : (bytes / bytes_per_frame) >> halvings;
        for (uint64_t j = 0; j < frames; j++) {
            std::memmove(start + j * 2, start + (j << halvings) * 2, bytes_per_frame);
        }
        bytes = frames * bytes_per_frame;
    }
    return std::span<const float>(start, bytes / sizeof(float));
}

size_t SampleConverter::frames_remaining(uint32_t queued_bytes) const {
    if (output_rate_ == 0) {
        return 0;
    }
    // Example: input 32000, output 48000 and 96000 queued bytes give 64000; eight sixtieths are
    // 533*8 = 4264, so (64000-4264)/8 = 7467 is returned.
    uint64_t at_input_rate = uint64_t{input_rate_} * queued_bytes * 2 / output_rate_ / 2;
    uint64_t sixtieth = input_rate_ / 60;
    if (static_cast<float>(sixtieth * 8) < static_cast<float>(at_input_rate)) {
        return static_cast<size_t>((at_input_rate - sixtieth * 8) / 8);
    }
    return 0;
}

namespace {

// Written by reset_audio on the first thread before any game thread exists,
// then used only by the one running game thread.
struct AudioDevice {
    SDL_AudioDeviceID id = 0;
    SampleConverter converter;
};

AudioDevice& audio_device() {
    static AudioDevice device;
    return device;
}

} // namespace

void update_audio_converter() {
    if (!audio_device().converter.rebuild()) {
        morvex::stop_with_line(stdout, 1, "Error creating SDL audio converter: %s\n", SDL_GetError());
    }
}

void reset_audio(uint32_t output_rate) {
    AudioDevice& device = audio_device();
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(output_rate);
    wanted.format = AUDIO_F32;
    wanted.channels = 2;
    // A null callback makes this a push device fed by SDL_QueueAudio; 648 unpauses it so queued
    // audio plays at once.
    wanted.samples = 256;
    wanted.callback = nullptr;
    device.id = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device.id == 0) {
        std::fprintf(stderr, "SDL error opening audio device: %s\n", SDL_GetError());
        exit_error();
    }
    SDL_PauseAudioDevice(device.id, 0);
    device.converter.set_output_rate(output_rate);
    update_audio_converter();
}

void set_frequency(uint32_t hz) {
    audio_device().converter.set_input_rate(hz);
    update_audio_converter();
}

void queue_samples(int16_t* samples, size_t count) {
    AudioDevice& device = audio_device();
    const float volume = percent_fraction(get_main_volume());
    auto converted = device.converter.convert(samples, count, volume, SDL_GetQueuedAudioSize(device.id));
    if (!converted) {
        morvex::stop_with_line(stdout, 1, "Error using SDL audio converter: %s\n", SDL_GetError());
    }
    // An empty span means every converted frame was discarded, so nothing is queued.
    if (!converted->empty()) {
        SDL_QueueAudio(device.id, converted->data(), static_cast<Uint32>(converted->size_bytes()));
    }
}

size_t get_frames_remaining() {
    AudioDevice& device = audio_device();
    return device.converter.frames_remaining(SDL_GetQueuedAudioSize(device.id));
}

} // namespace pellnor
