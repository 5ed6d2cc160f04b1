#pragma once
// Where a sequence player's events land in the output, worked out from the
// timing rules alone: the player is called at every due time (its heartbeat
// every 16000 us and every event), each delay between calls becomes output
// samples rounded to nearest (single-precision product, double division), and
// what a call starts lands on the 16-sample boundary at or before the call.

#include <cstdint>
#include <set>
#include <vector>

namespace quellmar::test {

// The resampler's four taps begin four input samples behind each output, and
// its coefficient row for a whole step passes the second tap through: a voice
// at its recorded pitch comes out three samples late.
inline constexpr int32_t resampler_delay = 3;

// The sample positions of the events due `event_us` microseconds after the
// player's first call, which comes at sample 0. `also_due_us` are the times
// of the player's other events (note ends, tempo changes): every call splits
// the time into the pieces that are rounded.
inline std::vector<int32_t> predicted_samples(const std::vector<int64_t>& event_us,
                                              const std::vector<int64_t>& also_due_us, int32_t rate) {
    std::set<int64_t> due(event_us.begin(), event_us.end());
    due.insert(also_due_us.begin(), also_due_us.end());
    const int64_t last = *due.rbegin();
    for (int64_t t = 0; t <= last; t += 16000) {
        due.insert(t);
    }
    std::vector<int32_t> out;
    int64_t previous = 0;
    int32_t samples = 0;
    for (int64_t t : due) {
        const float product = static_cast<float>(rate) * static_cast<float>(t - previous);
        samples += static_cast<int32_t>(static_cast<float>(static_cast<double>(product) / 1000000.0 + 0.5));
        previous = t;
        for (int64_t e : event_us) {
            if (e == t) out.push_back(samples & ~15);
        }
    }
    return out;
}

// Stereo-frame indices where the interleaved output turns from silence (both
// channels 0) to sound.
inline std::vector<int32_t> onsets(const std::vector<int16_t>& stereo) {
    std::vector<int32_t> out;
    bool sounding = false;
    for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
        const bool now = stereo[i] != 0 || stereo[i + 1] != 0;
        if (now && !sounding) out.push_back(static_cast<int32_t>(i / 2));
        sounding = now;
    }
    return out;
}

} // namespace quellmar::test
