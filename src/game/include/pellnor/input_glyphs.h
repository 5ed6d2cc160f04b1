#pragma once
// Display texts of bindings for the controls menu and prompts: PromptFont
// glyphs (UTF-8) where the font has one, else a plain description.

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_scancode.h>

#include <cstdint>
#include <string>

namespace morvex {

// "Button " and the number for buttons without a glyph.
std::string controller_button_to_string(SDL_GameControllerButton button);
// id is +(axis + 1) or -(axis + 1); "Axis ", the axis number and its sign for
// ids without a glyph.
std::string controller_axis_to_string(int32_t id);
// The scancode in decimal for keys without a glyph.
std::string keyboard_input_to_string(SDL_Scancode scancode);

} // namespace morvex
