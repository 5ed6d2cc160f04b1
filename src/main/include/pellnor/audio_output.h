#pragma once
// Audio output: the game's 16-bit stereo buffers become float samples at the
// user's main volume, resampled to the device rate and queued on an SDL
// playback device whose queue is kept short.

#include <SDL2/SDL_audio.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pellnor {

// The conversion of one game buffer into the float frames to queue, without the
// device. Keeps the last four input frames of each buffer to convert them again
// with the next one, so the resampler has context across buffer edges.
class SampleConverter {
public:
    void set_input_rate(uint32_t hz) { input_rate_ = hz; }
    void set_output_rate(uint32_t hz) { output_rate_ = hz; }
    // Rebuilds the resampler for the current rates; false when SDL cannot
    // convert between them.
    bool rebuild();
    uint32_t input_rate() const { return input_rate_; }
    uint32_t output_rate() const { return output_rate_; }

    // `count` 16-bit values (two per frame, halfwords swapped as they are in
    // RDRAM); `queued_bytes` is what the device still holds. Returns the floats
    // to queue (valid until the next call) or nothing when conversion failed.
    std::optional<std::span<const float>> convert(const int16_t* samples, size_t count, float volume,
                                                  uint32_t queued_bytes);

    // Frames beyond one sixtieth of a second still queued, at the input rate.
    size_t frames_remaining(uint32_t queued_bytes) const;

private:
    uint32_t input_rate_ = 48000;
    uint32_t output_rate_ = 48000;
    SDL_AudioCVT converter_{};
    uint32_t discarded_output_frames_ = 0;
    float carry_over_[8] = {};
    std::vector<float> work_;
};

void reset_audio(uint32_t output_rate);
void set_frequency(uint32_t hz);
void update_audio_converter();
void queue_samples(int16_t* samples, size_t count);
size_t get_frames_remaining();

} // namespace pellnor
