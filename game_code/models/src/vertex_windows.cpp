// The vertex windows of a batch: the smallest vertex number still to draw and
// the run of triangles that fits 16 vertices from it.

#include "vertex_windows.h"

#include <algorithm>
#include <cstdio>

#include "game_common/call.h"
#include "game_models/functions.h"

using namespace quellmar;

// find_min_triangle_vertex_index (triangles, bound, count): the smallest of
// the bound and the triangles' vertex numbers.
extern "C" void find_min_triangle_vertex_index(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t triangles = a0(ctx);
    uint32_t smallest = a1(ctx);
    const uint32_t count = a2(ctx);
    for (uint32_t i = 0; i < 3 * count; i++) {
        smallest = std::min<uint32_t>(smallest, read_u16(rdram, triangles + 2 * i));
    }
    return_u32(ctx, smallest);
}

// calculate_subbatch_vertex_window (triangles, base, count, taken out, span
// out on the stack): the triangles taken while every vertex number is at most
// base + 15, and the vertices from base to the highest number used.
extern "C" void calculate_subbatch_vertex_window(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t triangles = a0(ctx);
    const uint32_t base = a1(ctx);
    const uint32_t count = a2(ctx);
    const uint32_t taken_out = a3(ctx);
    const uint32_t span_out = arg_u32(rdram, ctx, 4);
    const uint32_t limit = base + models::window_vertices - 1;
    uint32_t top = base;
    uint32_t taken = 0;
    for (; taken < count; taken++) {
        const uint32_t triangle = triangles + models::triangle_bytes * taken;
        const uint32_t a = read_u16(rdram, triangle);
        const uint32_t b = read_u16(rdram, triangle + 2);
        const uint32_t c = read_u16(rdram, triangle + 4);
        if (a > limit || b > limit || c > limit) {
            break;
        }
        top = std::max({top, a, b, c});
    }
    write_u32(rdram, taken_out, taken);
    write_u32(rdram, span_out, top - base + 1);
}

namespace quellmar::models {

std::vector<VertexWindow> split_into_windows(uint8_t* rdram, morvex_context* ctx, uint32_t triangles, uint32_t bound,
                                             uint32_t count) {
    // Outgoing arguments (five words) and the two result words.
    GuestFrame frame(ctx, 0x20);
    const uint32_t taken_word = frame.local(0x18);
    const uint32_t span_word = frame.local(0x1C);
    std::vector<VertexWindow> windows;
    while (count > 0) {
        const uint32_t start = call_game(rdram, ctx, find_min_triangle_vertex_index, triangles, bound, count);
        write_u32(rdram, frame.local(0x10), span_word);
        call_game(rdram, ctx, calculate_subbatch_vertex_window, triangles, start, count, taken_word);
        const uint32_t taken = read_u32(rdram, taken_word);
        if (taken == 0) {
            std::fprintf(
                stderr, "[WARN] Model triangle (%u, %u, %u) fits no 16-vertex window from vertex %u; skipped\n",
                read_u16(rdram, triangles), read_u16(rdram, triangles + 2), read_u16(rdram, triangles + 4), start);
            triangles += triangle_bytes;
            count--;
            continue;
        }
        const uint32_t span = read_u32(rdram, span_word);
        windows.push_back({start, span, triangles, taken});
        bound = start + span;
        triangles += triangle_bytes * taken;
        count -= taken;
    }
    return windows;
}

} // namespace quellmar::models
