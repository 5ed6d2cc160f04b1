#pragma once
// The game's data its frames are drawn with, on the synthetic cartridge: the
// microcode its graphics tasks name (made-up bytes the renderer's tests
// recognise through tables of their own), the SDK's NTSC video mode, the two static
// display lists every frame calls (the copy-mode set-up at its start and the
// 3D set-up after the 2D list), the Turbo3D global state with the first and
// closing object states of every object list, and the full-screen quads'
// vertex sets and triangles.

#include <cstdint>
#include <vector>

#include "game_test/synthetic_cartridge.h"

namespace quellmar::test {

// The microcode of the game's task records (text and data of the standard
// F3D-family microcode; Turbo3D's text is recognised by its address alone).
inline constexpr uint32_t standard_microcode_text = 0x80046560u;
inline constexpr uint32_t standard_microcode_data = 0x80055860u;
inline constexpr uint32_t microcode_bytes = 256;
// The bytes the cartridge holds at a microcode address.
std::vector<uint8_t> made_up_microcode(uint32_t address);

// The full-screen viewport of the static 3D set-up and the Turbo3D global
// state, in the SDK's quarter pixels: scale and translation (640, 480, 511).
inline constexpr int16_t viewport_scale[3] = {640, 480, 511};

// The depth bits of the low other-mode word: compare, and update.
inline constexpr uint32_t othermode_depth_compare = 0x10u;
inline constexpr uint32_t othermode_depth_update = 0x20u;

void install_frame_data(SyntheticCartridge& cartridge);

} // namespace quellmar::test
