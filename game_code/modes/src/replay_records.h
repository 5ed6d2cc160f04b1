#pragma once
// The replay's ring of logged transitions: 512 entries of 8 bytes, the oldest
// (the playback cursor during a replay) and the next one to write.

#include <cstdint>

#include "mode_records.h"

namespace quellmar::modes {

inline constexpr uint32_t replay_entries = 512;
inline constexpr uint32_t replay_index_mask = replay_entries - 1;
inline constexpr uint8_t replay_end_gap = 255; // the newest entry; also a real gap of 255 frames

inline uint32_t replay_entry(uint32_t index) {
    return replay_log.address + replay_log_entry::size * (index & replay_index_mask);
}

} // namespace quellmar::modes
