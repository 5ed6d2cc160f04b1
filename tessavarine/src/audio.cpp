#include "tessavarine/audio.h"

#include <atomic>

#include "guest_words.h"

namespace tessavarine {
namespace {

// Copied once at start-up before game threads exist.
audio_callbacks_t audio_callbacks{};

// Written by the thread that starts the runtime and by game threads.
std::atomic<uint32_t> sample_rate{48000};

// Half a video frame of audio is held back from what the game sees queued.
constexpr float buffer_offset_frames = 0.5f;

} // namespace

void set_audio_callbacks(const audio_callbacks_t& callbacks) { audio_callbacks = callbacks; }

void init_audio() { set_audio_frequency(48000); }

void set_audio_frequency(uint32_t hz) {
    if (audio_callbacks.set_frequency != nullptr) {
        audio_callbacks.set_frequency(hz);
    }
    sample_rate.store(hz, std::memory_order_relaxed);
}

void queue_audio_buffer(uint8_t* rdram, uint32_t buffer, uint32_t byte_count) {
    if (byte_count >= 2 && audio_callbacks.queue_samples != nullptr) {
        audio_callbacks.queue_samples(reinterpret_cast<int16_t*>(guest_pointer(rdram, buffer)), byte_count / 2);
    }
}

uint32_t get_remaining_audio_bytes() {
    // 16-bit stereo frames.
    const uint64_t queued =
        audio_callbacks.get_frames_remaining != nullptr ? audio_callbacks.get_frames_remaining() * 4 : 100;
    const uint32_t frame_samples = sample_rate.load(std::memory_order_relaxed) / 60;
    const auto offset = static_cast<uint64_t>(2 * buffer_offset_frames * static_cast<float>(frame_samples));
    return queued > offset ? static_cast<uint32_t>(queued - offset) : 0;
}

} // namespace tessavarine
