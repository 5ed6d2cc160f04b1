// The shared quad state and the kernel's standard Turbo3D other modes.

#include "quad_state.h"

#include "game_common/display_lists.h"
#include "game_common/call.h"
#include "game_kernel/memory_map.h"
#include "game_sdk/functions.h"

namespace quellmar::kernel {

namespace {

struct OthermodeSetting {
    uint32_t selector;
    uint32_t value;
};

// Selectors of gtStateSetOthermode after the render mode (3).
constexpr OthermodeSetting standard_othermodes[] = {
    {13, 0},       // cycle type: one-cycle
    {8, 0x2000},   // texture filter: bilinear
    {7, 0xC00},    // texture conversion: filtered
    {12, 0x80000}, // texture perspective: on
    {9, 0x8000},   // texture lookup: RGBA16 palette
    {14, 0},       // pipeline mode 0
};

constexpr uint8_t quad_vertices = 4;
constexpr uint8_t quad_triangle_count = 2;
constexpr uint8_t untransformed_vertices = 2;

} // namespace

void set_state_othermodes(uint8_t* rdram, morvex_context* ctx, uint32_t command, uint32_t render_mode) {
    call_game(rdram, ctx, gtStateSetOthermode, command, 3, render_mode);
    for (const OthermodeSetting& setting : standard_othermodes) {
        call_game(rdram, ctx, gtStateSetOthermode, command, setting.selector, setting.value);
    }
}

void append_quad(uint8_t* rdram, morvex_context* ctx, uint32_t render_mode, uint32_t vertices) {
    const uint32_t state = quad_state.address;
    write(rdram, state, turbo3d_state::render_state, 0);
    write(rdram, state, turbo3d_state::texture_state, 0);
    write(rdram, state, turbo3d_state::vertex_count, quad_vertices);
    write(rdram, state, turbo3d_state::first_vertex, 0);
    write(rdram, state, turbo3d_state::triangle_count, quad_triangle_count);
    write(rdram, state, turbo3d_state::state_flags, untransformed_vertices);
    write(rdram, state, turbo3d_state::rdp_commands, quad_commands.address);
    write(rdram, quad_commands[0], gbi_pipe_sync);
    write(rdram, quad_commands[1], 0);
    write(rdram, quad_commands[2], gbi_combine);
    write(rdram, quad_commands[3], combine_shade);
    set_state_othermodes(rdram, ctx, state + turbo3d_state::othermode.offset, render_mode);
    emit_object(rdram, deferred_cursor, 0, state, vertices, quad_triangles.address);
}

} // namespace quellmar::kernel
