// The shared quad state of the game's screen-space quads.

#include "quad_state.h"

#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_kernel/memory_map.h"

namespace quellmar::kernel {

namespace {

constexpr uint8_t quad_vertices = 4;
constexpr uint8_t quad_triangle_count = 2;
constexpr uint8_t untransformed_vertices = 2;

} // namespace

void append_quad(uint8_t* rdram, morvex_context* ctx, uint32_t render_mode, uint32_t vertices) {
    const uint32_t state = quad_state.address;
    // The record is shared by every quad, so each call rewrites all its fields before use rather
    // than trusting what the previous call left, including that call's render mode.
    write(rdram, state, turbo3d_state::render_state, 0);
    write(rdram, state, turbo3d_state::texture_state, 0);
    write(rdram, state, turbo3d_state::vertex_count, quad_vertices);
    write(rdram, state, turbo3d_state::first_vertex, 0);
    write(rdram, state, turbo3d_state::triangle_count, quad_triangle_count);
    write(rdram, state, turbo3d_state::state_flags, untransformed_vertices);
    write(rdram, state, turbo3d_state::rdp_commands, quad_commands.address);
    // Four RDP words the state points to: a pipe sync whose second word is 0, then a combine
    // setting that takes the colour from shading.
    write(rdram, quad_commands[0], gbi_pipe_sync);
    write(rdram, quad_commands[1], 0);
    write(rdram, quad_commands[2], gbi_combine);
    write(rdram, quad_commands[3], combine_shade);
    // The render mode is written into the othermode block inside the shared state, located by its
    // offset from the state's address.
    set_state_othermodes(rdram, ctx, state + turbo3d_state::othermode.offset, render_mode);
    // The quad is emitted from the shared state, the caller's vertices and the fixed two-triangle
    // index list.
    emit_object(rdram, deferred_cursor, 0, state, vertices, quad_triangles.address);
}

} // namespace quellmar::kernel
