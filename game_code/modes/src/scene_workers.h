#pragma once
// What the scene workers share: their words, the flags of their models, and
// the frame-cue lists of the game's data.

#include <cstdint>

#include "mode_records.h"

namespace quellmar::modes {

// A scene worker's words: its two scene models, then two counters (the text
// scroll's frames per line and its frame count).
inline constexpr Field<uint32_t> first_model{game_object::kind_words.offset};
inline constexpr Field<uint32_t> second_model{game_object::kind_words.offset + 0x4};
inline constexpr Field<int32_t> third_word{game_object::kind_words.offset + 0x8};
inline constexpr Field<int32_t> fourth_word{game_object::kind_words.offset + 0xC};
inline constexpr Field<int32_t> scroll_frames_per_line = third_word;
inline constexpr Field<int32_t> scroll_frame_count = fourth_word;

// Flags of the scene and title models: drawn translucent, over the scene.
inline constexpr uint32_t scene_model_flags = 0x1002800;

// The scene models' music, on the system channel.
inline constexpr uint32_t scene_music_sound = 8;

// A list of the game's data whose entries start with an s16 frame, ended by a
// frame of 0: calls `play` with each entry equal to `frame`.
template <typename Play>
void play_cues(uint8_t* rdram, uint32_t list, uint32_t entry_bytes, int16_t frame, Play play) {
    for (uint32_t entry = list; read_s16(rdram, entry) != 0; entry += entry_bytes) {
        if (read_s16(rdram, entry) == frame) {
            play(entry);
        }
    }
}

// One frame of the scene models' parting: while the worker's first model is
// still seen it fades and retreats `retreat` units, and the second comes
// forward; false once the first has faded out (or was not made).
bool part_scene_models(uint8_t* rdram, uint32_t worker, int32_t retreat);

// A model instance of `name` under `tag` at a copy of the position record at
// `position` (made on the guest stack, as the game passes it).
uint32_t create_model_at_copy(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t task, uint32_t name,
                              uint32_t tag);

} // namespace quellmar::modes
