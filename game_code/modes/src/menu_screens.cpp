/*
 * Sets up a menu screen in a fixed order: sticks off, the folder opened under the menu tag, and
 * then a background picture with no parallax that keeps its palette. Display and start-check flags
 * come last. menu_element tags each element with that same menu tag.
 */
#include "menu_screens.h"

#include "layers.h"

namespace quellmar::modes {

void sticks_off(uint8_t* rdram) {
    for (uint32_t side = 0; side < side_count; side++) {
        write(rdram, controller_of(side), controller_record::stick_off, 1);
    }
}

void open_menu_screen(uint8_t* rdram, morvex_context* ctx, uint32_t folder, uint32_t picture, int32_t y) {
    sticks_off(rdram);
    call_game(rdram, ctx, asset_open_folder, folder, menu_tag);
    create_layer(rdram, ctx, {picture, 0, y, 0, 0, layer_keeps_palette, menu_tag});
    set_display_flags(rdram, display_screen);
    set_mode_flags(rdram, mode_start_checks_off);
}

uint32_t menu_element(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template) {
    return call_game(rdram, ctx, create_ui_element, position, element_template, menu_tag);
}

} // namespace quellmar::modes
