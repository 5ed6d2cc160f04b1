// The display list of one kmd model node: per batch the combiner and texture
// mode when they change, the texture load, then the batch's vertices loaded
// 16 at most at a time with the triangles drawn from them.

#include <algorithm>

#include "command_writer.h"
#include "game_common/call.h"
#include "game_common/display_lists.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "heap_calls.h"
#include "texture_loads.h"
#include "vertex_windows.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// The byte budget that list_size reserves per batch and per triangle; func_8000C1C4 sizes the
// buffer with it and func_8000D11C bounds its writer with it.
constexpr uint32_t list_bytes_per_batch = 168;
constexpr uint32_t list_bytes_per_triangle = 8;
// Emitted with the scale word 0 when a batch switches to untextured, and texture_on with
// texture_scale_one when it switches to textured.
constexpr uint32_t texture_off = 0xBB000000u;
constexpr uint32_t texture_on = 0xBB000001u;
constexpr uint32_t texture_scale_one = 0x80008000u; // s and t scale 1.0, tile 0
constexpr uint32_t combine_texture_shade = 0xFFFCF87Cu;
constexpr uint32_t load_vertices = 0x04000000u;
constexpr uint32_t draw_triangle = 0xBF000000u;

// The node's record sits in the asset's node array, model_node::size bytes per node index.
uint32_t node_record(uint8_t* rdram, uint32_t templ, uint32_t node) {
    return read(rdram, read(rdram, templ, kmd_template::asset), model_asset::nodes) + model_node::size * node;
}

// Bytes the node's list may take: its vertex count rounded down to eight, 168
// per batch and 8 per triangle.
uint32_t list_size(uint8_t* rdram, uint32_t record) {
    // Example: 37 vertices, 2 batches, 10 triangles give 32 + 336 + 80 = 448 bytes.
    return (read(rdram, record, model_node::vertex_count) & ~7u) +
           list_bytes_per_batch * read(rdram, record, model_node::batch_count) +
           list_bytes_per_triangle * read(rdram, record, model_node::triangle_count);
}

// Each triangle's three 16-bit vertex numbers are taken relative to `first`, times 10, and packed
// one byte each, first corner highest: corners 5, 6, 7 with first 4 give 0x000A141E.
void emit_triangles(uint8_t* rdram, CommandWriter& list, uint32_t triangles, uint32_t count, uint32_t first) {
    for (uint32_t t = 0; t < count; t++) {
        uint32_t word = 0;
        for (uint32_t corner = 0; corner < 3; corner++) {
            const uint32_t number = read_u16(rdram, triangles + triangle_bytes * t + 2 * corner);
            word = word << 8 | ((10 * (number - first)) & 0xFF);
        }
        list.emit(draw_triangle, word);
    }
}

} // namespace

// func_8000C1C4 (kmd template, node): the node's display-list buffer. The
// buffer always has room for the closing command.
extern "C" void func_8000C1C4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t node = a1(ctx);
    const uint32_t size = list_size(rdram, node_record(rdram, templ, node));
    // The buffer is at least command_bytes even for an empty node, but list_size stores the
    // unclamped size cut to 16 bits; this must run before func_8000D11C, which reads the buffer
    // address written here.
    write(rdram, templ, kmd_template::display_lists[node], allocate(rdram, ctx, std::max(size, command_bytes)));
    write(rdram, templ, kmd_template::list_size, static_cast<uint16_t>(size));
}

// func_8000D11C (kmd template, node, skip-palette flag).
extern "C" void func_8000D11C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t templ = a0(ctx);
    const uint32_t node = a1(ctx);
    const bool skip_palette = static_cast<uint8_t>(a2(ctx)) != 0;
    const uint32_t buffer = read(rdram, templ, kmd_template::display_lists[node]);
    // A node without an allocated buffer gets no list.
    if (buffer == 0) {
        return;
    }
    const uint32_t asset = read(rdram, templ, kmd_template::asset);
    const uint32_t record = node_record(rdram, templ, node);
    const uint32_t vertices = read(rdram, record, model_node::vertices);
    const uint32_t triangles = read(rdram, record, model_node::triangles);
    CommandWriter list(rdram, buffer, std::max(list_size(rdram, record), command_bytes));
    // Starting from none, the pipe sync, texture and combiner commands come only when enter_mode
    // reports that a batch's mode differs from the current one.
    BatchMode mode = BatchMode::none;
    const uint32_t batches = read(rdram, record, model_node::batches);
    for (uint32_t b = 0; b < read(rdram, record, model_node::batch_count); b++) {
        const uint32_t batch = batches + model_batch::size * b;
        // A negative texture value marks an untextured batch.
        const bool textured = read(rdram, batch, model_batch::texture) >= 0;
        if (enter_mode(mode, textured ? BatchMode::textured : BatchMode::untextured)) {
            list.emit(gbi_pipe_sync, 0);
            list.emit(textured ? texture_on : texture_off, textured ? texture_scale_one : 0);
            list.emit(gbi_combine, textured ? combine_texture_shade : combine_shade);
        }
        if (textured) {
            emit_texture_load(rdram, list,
                              {asset, read(rdram, batch, model_batch::texture_address), skip_palette, false});
        }
        const uint32_t first_vertex = read(rdram, batch, model_batch::first_vertex);
        const uint32_t vertex_count = read(rdram, batch, model_batch::vertex_count);
        const uint32_t triangle_count = read(rdram, batch, model_batch::triangle_count);
        const uint32_t batch_triangles = triangles + triangle_bytes * read(rdram, batch, model_batch::first_triangle);
        // A batch that fits one window is loaded whole; with 16-vertex windows, 12 vertices give
        // (11 << 20) | 192 with the address of its first vertex.
        if (vertex_count <= window_vertices) {
            list.emit(load_vertices | (vertex_count - 1) << 20 | window_vertices * vertex_count,
                      vertices + model_vertex::size * first_vertex);
            emit_triangles(rdram, list, batch_triangles, triangle_count, first_vertex);
            continue;
        }
        // Larger batches are split into windows, each loaded before the triangles drawn from it,
        // whose corners are taken relative to that window's first vertex.
        for (const VertexWindow& window :
             split_into_windows(rdram, ctx, batch_triangles, first_vertex, triangle_count)) {
            const uint32_t v = window.vertex_count;
            // The masks keep the count minus one to four bits and the byte length to its field.
            list.emit(load_vertices | ((v - 1) & 0xF) << 20 | ((window_vertices * v) & 0xFFF0),
                      vertices + model_vertex::size * window.first_vertex);
            emit_triangles(rdram, list, window.triangles, window.triangle_count, window.first_vertex);
        }
    }
    // The closing command always fits, since the buffer was sized at least command_bytes.
    list.close(gbi_end_list, 0);
}
