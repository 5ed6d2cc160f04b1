#pragma once
// What the player selection's workers share: the grid of ten slots over the
// eleven characters, the portraits and their sides, the sounds of a side.

#include <cstdint>

#include "hidden_characters.h"
#include "menu_input.h"

namespace quellmar::modes {

inline constexpr int32_t grid_slots = 10;
inline constexpr int32_t label_flash_frames = 20;
inline constexpr int16_t request_one_player_right = request_one_player + 1;

// Slot s shows character s below 5 and s + 1 from 5 on.
inline int32_t character_in_slot(int32_t slot) { return slot < unshown_character ? slot : slot + 1; }
inline int32_t slot_of(int32_t character) { return character < unshown_character ? character : character - 1; }

inline uint32_t portrait_of(uint8_t* rdram, uint32_t side) { return read(rdram, selection_portraits[side & 1]); }
inline uint32_t portrait_side(uint8_t* rdram, uint32_t element) {
    return static_cast<uint32_t>(read(rdram, element, portrait::player)) & 1;
}

inline bool one_player_request(uint8_t* rdram) {
    const int16_t request = read(rdram, game_request);
    return request == request_one_player || request == request_one_player_right;
}

// Confirm sound of a side (sound 0 while the audio option is set) and its
// cursor sound.
void confirm_sound(uint8_t* rdram, morvex_context* ctx, uint32_t side);
void cursor_sound(uint8_t* rdram, morvex_context* ctx, uint32_t side);

// The portrait's label flashes for 20 frames.
void flash_label(uint8_t* rdram, uint32_t portrait_element);

// func_8001E540 on the portrait with its VS element.
void confirm_portrait(uint8_t* rdram, morvex_context* ctx, uint32_t portrait_element);

} // namespace quellmar::modes
