// The other modes and z-buffer bit of a model batch's Turbo3D state, with
// z-buffering on or off.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "quad_state.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

// Unlike the two translucent/opaque modes without antialiasing, these three are defined here.
constexpr uint32_t render_zbuffered = 0x552078u;      // antialiased z-buffered opaque surface
constexpr uint32_t render_aa_opaque = 0x552048u;      // antialiased opaque surface
constexpr uint32_t render_aa_translucent = 0x5041C8u; // antialiased translucent surface
constexpr uint32_t state_zbuffer = 0x1;

// Both othermode words are zeroed before their address and the render mode go to
// set_state_othermodes, so no bits of an earlier mode can survive in a word the call leaves alone.
void set_modes(uint8_t* rdram, morvex_context* ctx, uint32_t state, uint32_t render_mode) {
    write(rdram, state, turbo3d_state::othermode[0], 0);
    write(rdram, state, turbo3d_state::othermode[1], 0);
    set_state_othermodes(rdram, ctx, state + turbo3d_state::othermode.offset, render_mode);
}

} // namespace

// batch_set_zb_on (state): one fixed z-buffered mode, whatever the batch's antialiasing or
// translucency.
extern "C" void batch_set_zb_on(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    GuestFrame frame(ctx, 24);
    set_modes(rdram, ctx, state, render_zbuffered);
    // Only bit 0 of render_state is set; the read-modify-write keeps its other bits.
    write(rdram, state, turbo3d_state::render_state, read(rdram, state, turbo3d_state::render_state) | state_zbuffer);
}

// batch_set_zb_off (state, no antialiasing, translucent).
extern "C" void batch_set_zb_off(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t state = a0(ctx);
    const bool no_antialiasing = a1(ctx) != 0;
    const bool translucent = a2(ctx) != 0;
    GuestFrame frame(ctx, 24);
    // Two flags pick one of four modes. For example, no antialiasing 0 with translucent 1 gives
    // render_aa_translucent.
    const uint32_t render_mode = no_antialiasing ? (translucent ? render_translucent : render_opaque)
                                                 : (translucent ? render_aa_translucent : render_aa_opaque);
    set_modes(rdram, ctx, state, render_mode);
    // Clears just the bit that batch_set_zb_on sets and leaves the rest of render_state as it was.
    write(rdram, state, turbo3d_state::render_state, read(rdram, state, turbo3d_state::render_state) & ~state_zbuffer);
}
