#pragma once
// The audio interface without hardware: buffers go straight to the shell's
// audio output.

#include <cstddef>
#include <cstdint>

namespace tessavarine {

struct audio_callbacks_t {
    using queue_samples_t = void(int16_t* samples, size_t count);
    using get_frames_remaining_t = size_t();
    using set_frequency_t = void(uint32_t hz);
    queue_samples_t* queue_samples = nullptr;
    get_frames_remaining_t* get_frames_remaining = nullptr;
    set_frequency_t* set_frequency = nullptr;
};

void set_audio_callbacks(const audio_callbacks_t& callbacks);

// Opens the output at 48000 Hz (start-up).
void init_audio();
void set_audio_frequency(uint32_t hz);
// Hands byte_count / 2 samples to the shell as they lie in RDRAM: host words,
// so the two samples of each word come in swapped order.
void queue_audio_buffer(uint8_t* rdram, uint32_t buffer, uint32_t byte_count);
// What the game's osAiGetLength sees: the queued bytes less a frame's worth.
uint32_t get_remaining_audio_bytes();

} // namespace tessavarine
