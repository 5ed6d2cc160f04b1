#pragma once
// The Turbo3D state the game's screen-space quads share (fades, the HUD's
// drain quads), and the other-mode set-up common to every Turbo3D state the
// kernel fills.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::kernel {

inline constexpr uint32_t render_opaque = 0x0F0A4000u;      // opaque surface
inline constexpr uint32_t render_translucent = 0x00504240u; // translucent surface

// Through gtStateSetOthermode on the two words at `command`: the render mode,
// one-cycle, bilinear filter, filtered conversion, perspective correction,
// RGBA16 palette, pipeline mode 0.
void set_state_othermodes(uint8_t* rdram, morvex_context* ctx, uint32_t command, uint32_t render_mode);

// Fills the shared quad state (four untransformed vertices, two triangles,
// shade colour from its RDP commands) with the given render mode, and appends
// a quad with it over `vertices` to the deferred Turbo3D list.
void append_quad(uint8_t* rdram, morvex_context* ctx, uint32_t render_mode, uint32_t vertices);

} // namespace quellmar::kernel
