// The full-screen quads of the fades (and of other game code that dims or
// covers the screen): drawn last in the frame through the deferred Turbo3D
// list, grey by the quad grey level, with the alpha asked for.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "quad_state.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint32_t vertex_bytes = 16;
constexpr uint32_t vertex_colour = 12;

// (alpha, vertices or 0 for the current framebuffer's full-screen set). The
// state and the vertex sets are shared: the last quad of a frame decides the
// render mode of all of them.
void draw_quad(uint8_t* rdram, morvex_context* ctx, uint32_t render_mode) {
    const uint8_t alpha = static_cast<uint8_t>(a0(ctx));
    uint32_t vertices = a1(ctx);
    if (vertices == 0) {
        vertices = screen_quads.address + 64 * read(rdram, framebuffer_index);
    }
    const uint8_t grey = static_cast<uint8_t>(read(rdram, quad_grey));
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t colour = vertices + vertex_bytes * i + vertex_colour;
        write_u8(rdram, colour, grey);
        write_u8(rdram, colour + 1, grey);
        write_u8(rdram, colour + 2, grey);
        write_u8(rdram, colour + 3, alpha);
    }
    append_quad(rdram, ctx, render_mode, vertices);
}

} // namespace

extern "C" void draw_solid_quad(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 24);
    draw_quad(rdram, ctx, render_opaque);
}

extern "C" void draw_translucent_quad(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 24);
    draw_quad(rdram, ctx, render_translucent);
}
