#pragma once
// The Turbo3D state the game's screen-space quads share (fades, the HUD's
// drain quads), and the render modes of the kernel's Turbo3D states.

#include <cstdint>

#include "game_common/turbo3d_othermodes.h"

namespace quellmar::kernel {

inline constexpr uint32_t render_opaque = 0x0F0A4000u;      // opaque surface
inline constexpr uint32_t render_translucent = 0x00504240u; // translucent surface

// Fills the shared quad state (four untransformed vertices, two triangles,
// shade colour from its RDP commands) with the given render mode, and appends
// a quad with it over `vertices` to the deferred Turbo3D list.
void append_quad(uint8_t* rdram, morvex_context* ctx, uint32_t render_mode, uint32_t vertices);

} // namespace quellmar::kernel
