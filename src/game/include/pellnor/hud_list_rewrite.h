#pragma once
// The game's HUD draws its pictures as copy-mode texture rectangles. For the
// time of one submission the HUD fix replaces its 2D list by a rewritten copy
// in RDRAM above the game's memory, in which every texture rectangle is two
// textured triangles under an orthographic projection of the 320 × 240
// screen, with the rectangle's own position and texture coordinates; every
// other command is copied as it is. The game's list is never modified. Gfx
// Thread only.

#include <cstdint>

namespace quellmar {

// Where the rewrite lives (RDRAM offsets).
inline constexpr uint32_t hud_list_address = 0xBF0000;
// The last slot a command of the rewritten list may take.
inline constexpr uint32_t hud_list_last_slot = 0xBF7FF0;
inline constexpr uint32_t hud_quads_start = 0xBF8000;
inline constexpr uint32_t hud_quads_end = 0xBFE000;
inline constexpr uint32_t hud_projection_address = 0xBFF000;
inline constexpr uint32_t hud_identity_address = 0xBFF040;
inline constexpr uint32_t hud_viewport_address = 0xBFF080;

// Rewrites the list at `list_address` (masked with 0x3FFFF8). Returns 0xBF0000
// when the rewritten list was written completely, 0 when the list holds no
// texture rectangle (nothing is written then) or the rewrite ran out of room.
uint32_t rewrite_2d_list(uint8_t* rdram, uint32_t list_address);

} // namespace quellmar
