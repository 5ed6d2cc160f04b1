#pragma once
// Shared by the game's audio service and its sound and music commands: the
// three sound channels and their players, and the music player.

#include <cstdint>

#include "audio_library.h"

namespace quellmar::audio {

// Channels 0 and 1 are the two player sides, 2 the system channel.
inline constexpr uint32_t sound_channels = 3;
inline constexpr uint32_t system_channel = 2;
// A channel's sound id table has room for 30 sounds.
inline constexpr int32_t id_table_sounds = 30;

constexpr uint32_t sound_player_of(uint32_t channel) { return sound_players.address + channel * sound_player::size; }

inline uint32_t music_player(uint8_t* rdram) { return read(rdram, music_player_ptr); }

// The sounds attached to a channel: 0 unless its bank was loaded (a failed
// attachment counts -1).
inline int32_t attached_sounds(uint8_t* rdram, uint32_t channel) {
    return read(rdram, sound_bank_loaded[channel]) != 0 ? read(rdram, sound_counts[channel]) : 0;
}

// The player's id of the channel's sound `index`.
inline int16_t sound_id(uint8_t* rdram, uint32_t channel, int32_t index) {
    return read_s16(rdram, read(rdram, sound_id_tables[channel]) + 2 * static_cast<uint32_t>(index));
}

// Makes the channel's player the current one and selects its sound `index`;
// returns the player.
uint32_t select_sound(uint8_t* rdram, morvex_context* ctx, uint32_t channel, int32_t index);

} // namespace quellmar::audio
