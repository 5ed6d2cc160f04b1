#pragma once
// What the menu screens share: the repeat rule of their input elements, the
// sounds of the system channel, the way back to a screen, and the picture
// that replaces the head of the background list.

#include <cstdint>

#include "layers.h"
#include "mode_records.h"

namespace quellmar::modes {

// Buttons of the game's layout that the menus read.
inline constexpr uint16_t button_up = 0x1000;
inline constexpr uint16_t button_down = 0x4000;
inline constexpr uint16_t button_left = 0x8000;
inline constexpr uint16_t button_right = 0x2000;

// Sounds of the system channel.
inline constexpr uint32_t sound_confirm = 0;
inline constexpr uint32_t sound_move = 1;

// mode_flags bit: the entry fade of the mode is over.
inline constexpr uint16_t mode_entry_faded = 0x1000;

// Screens a menu leads to.
inline constexpr uint16_t options_screen_mode = 1;

// A held button is taken again after this many frames.
inline constexpr int32_t repeat_frames = 15;

// The repeat rule: records `buttons` as the last frame's word and counts the
// element's repeat countdown down; answers whether the word is taken this
// frame (a new word, or the countdown ran out), and if so restarts the
// countdown.
bool take_buttons(uint8_t* rdram, uint32_t element, uint16_t buttons);

// sound_play on the system channel.
void menu_sound(uint8_t* rdram, morvex_context* ctx, uint32_t sound);

// Leaves the mode for `mode`, finishing the element's task.
void leave_for(uint8_t* rdram, uint32_t element, uint16_t mode);

// True when either controller's button word is the start button alone.
bool start_alone_by_either(uint8_t* rdram);

// The button word that drives a menu shared by both pads this frame, and
// whose it is: player 1's, or player 2's when player 1 pressed nothing.
struct MenuPress {
    uint32_t player = 0;
    uint16_t buttons = 0;
};
MenuPress first_press(uint8_t* rdram);

// A UI element made at `position` moved `dx` pixels right (the record is
// copied to the guest stack).
uint32_t create_shifted(uint8_t* rdram, morvex_context* ctx, uint32_t position, int32_t dx, uint32_t element_template,
                        uint32_t tag);

// Frees the layer at the head of the background list and makes `layer`.
void replace_head_layer(uint8_t* rdram, morvex_context* ctx, const Layer& layer);

// Show or hide an element; nothing for one that was not made.
inline void show(uint8_t* rdram, uint32_t object) {
    if (object != 0) {
        clear_bits(rdram, object, game_object::flags, object_hidden);
    }
}
inline void hide(uint8_t* rdram, uint32_t object) {
    if (object != 0) {
        set_bits(rdram, object, game_object::flags, object_hidden);
    }
}

// The animation frame of an element or model object (+0x84) becomes `frame`.
inline void set_frame(uint8_t* rdram, uint32_t object, int32_t frame) {
    write(rdram, object, game_object::timer, static_cast<int16_t>(frame));
}

} // namespace quellmar::modes
