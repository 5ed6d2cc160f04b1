#pragma once
// What every menu screen starts with, and the element words the screens link.

#include <cstdint>

#include "game_common/call.h"
#include "mode_records.h"

namespace quellmar::modes {

// Both sticks off (the menus read only the pads), the screen's folder under the
// menu tag, its background picture at row `y`, start checks off.
void open_menu_screen(uint8_t* rdram, morvex_context* ctx, uint32_t folder, uint32_t picture, int32_t y);

// Both controllers' stick off.
void sticks_off(uint8_t* rdram);

// create_ui_element under the menu tag.
uint32_t menu_element(uint8_t* rdram, morvex_context* ctx, uint32_t position, uint32_t element_template);

// Element words.
inline constexpr Field<uint32_t> first_link{game_object::kind_words.offset};
inline constexpr Field<uint32_t> second_link{game_object::kind_words.offset + 0x4};
inline constexpr Field<uint32_t> controlling_element{game_object::kind_words.offset + 0xC};
inline constexpr Field<int32_t> row_index{game_object::kind_words.offset + 0x18};

} // namespace quellmar::modes
