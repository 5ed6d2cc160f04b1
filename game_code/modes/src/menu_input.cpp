/*
 * Holds the helpers the menu screens share. take_buttons applies the repeat rule through two words
 * on each input element, and first_press and start_alone_by_either read both pads. create_shifted
 * makes a UI element from a stack copy of a position, and replace_head_layer swaps the first layer
 * of the background list.
 */
#include "menu_input.h"

namespace quellmar::modes {

bool take_buttons(uint8_t* rdram, uint32_t element, uint16_t buttons) {
    const int32_t countdown = read(rdram, element, menu_input::repeat);
    const int32_t previous = read(rdram, element, menu_input::last_buttons);
    // Compare this with the stored word before writing it back. If it changes, the held button is
    // treated as a new press.
    const int32_t word = static_cast<int16_t>(buttons); // kept sign-extended, as the game stores it
    write(rdram, element, menu_input::last_buttons, word);
    write(rdram, element, menu_input::repeat, countdown - 1);
    // A held word is taken, then dropped while the countdown reads 15 down to 1, and taken again
    // when it reads 0. So a held button repeats every 16 frames.
    if (countdown > 0 && word == previous) {
        return false;
    }
    write(rdram, element, menu_input::repeat, repeat_frames);
    return true;
}

void menu_sound(uint8_t* rdram, morvex_context* ctx, uint32_t sound) {
    call_game(rdram, ctx, sound_play, system_sound_channel, sound);
}

void leave_for(uint8_t* rdram, uint32_t element, uint16_t mode) {
    next_mode(rdram, mode);
    set_mode_flags(rdram, mode_leave);
    finish(rdram, element);
}

bool start_alone_by_either(uint8_t* rdram) {
    // Equality means start with no other button held.
    return buttons_of(rdram, 0) == start_button || buttons_of(rdram, 1) == start_button;
}

MenuPress first_press(uint8_t* rdram) {
    // Player 1 wins when both pads press something on the same frame.
    if (const uint16_t buttons = buttons_of(rdram, 0); buttons != 0) {
        return {0, buttons};
    }
    return {1, buttons_of(rdram, 1)};
}

uint32_t create_shifted(uint8_t* rdram, morvex_context* ctx, uint32_t position, int32_t dx, uint32_t element_template,
                        uint32_t tag) {
    constexpr uint32_t home_words = 0x18;
    GuestFrame frame(ctx, home_words + position_bytes);
    const uint32_t copy = frame.local(home_words);
    copy_position(rdram, copy, position);
    // Only the first word of the copy changes, so the caller's position record stays as it was.
    write_u32(rdram, copy, read_u32(rdram, copy) + static_cast<uint32_t>(dx));
    return call_game(rdram, ctx, create_ui_element, copy, element_template, tag);
}

void replace_head_layer(uint8_t* rdram, morvex_context* ctx, const Layer& layer) {
    call_game(rdram, ctx, mem_free, read(rdram, kernel::background_layers[0]));
    // The slot is zeroed after the free, before the new layer is made.
    write(rdram, kernel::background_layers[0], 0);
    create_layer(rdram, ctx, layer);
}

} // namespace quellmar::modes
