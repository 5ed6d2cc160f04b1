// Model files read into a model asset: the format mark, the one batch per node
// of the older format, the node records pointing into the file, and the
// texture of every batch.

#include <cstdio>

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"
#include "heap_calls.h"
#include "model_file_checks.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint8_t format_1_mark = 0x40;
constexpr uint8_t format_2_mark = 0x32;

// File words: 0 the format mark, 1 the node count, 2 .. n + 1 the node entries.
uint32_t file_word(uint8_t* rdram, uint32_t file, uint32_t index) { return read_u32(rdram, file + 4 * index); }

uint32_t node_entry(uint8_t* rdram, uint32_t file, uint32_t node) { return file + file_word(rdram, file, 2 + node); }

uint32_t node_record(uint8_t* rdram, uint32_t asset, uint32_t node) {
    return read(rdram, asset, model_asset::nodes) + model_node::size * node;
}

uint32_t legacy_batch(uint32_t asset, uint32_t node) { return asset + model_asset::size + model_batch::size * node; }

} // namespace

// model_asset_detect_format (asset, first byte of the file): any other mark
// leaves the format word as it was.
extern "C" void model_asset_detect_format(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t asset = a0(ctx);
    const uint8_t mark = static_cast<uint8_t>(a1(ctx));
    if (mark == format_2_mark) {
        write(rdram, asset, model_asset::format, format_2);
    } else if (mark == format_1_mark) {
        write(rdram, asset, model_asset::format, format_1);
    }
}

// model_asset_build_legacy_batches (asset, file): a format-1 node is one batch
// of all its vertices and triangles with the texture the file names for it.
extern "C" void model_asset_build_legacy_batches(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t asset = a0(ctx);
    const uint32_t file = a1(ctx);
    const uint32_t n = read(rdram, asset, model_asset::node_count);
    write(rdram, asset, model_asset::nodes, legacy_batch(asset, n));
    for (uint32_t i = 0; i < n; i++) {
        write(rdram, node_record(rdram, asset, i), model_node::batch_count, 1);
        const uint32_t batch = legacy_batch(asset, i);
        const uint32_t entry = node_entry(rdram, file, i);
        write(rdram, batch, model_batch::texture, static_cast<int32_t>(file_word(rdram, file, 2 + n + i)));
        write(rdram, batch, model_batch::first_vertex, 0);
        write(rdram, batch, model_batch::first_triangle, 0);
        write(rdram, batch, model_batch::vertex_count,
              static_cast<uint16_t>(read(rdram, entry, model_node_entry::vertex_count)));
        write(rdram, batch, model_batch::triangle_count,
              static_cast<uint16_t>(read(rdram, entry, model_node_entry::triangle_count)));
    }
}

// model_node_asset_init_from_file (node record, node entry, format): the
// entry's offsets count from the entry.
extern "C" void model_node_asset_init_from_file(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t node = a0(ctx);
    const uint32_t entry = a1(ctx);
    const uint32_t format = a2(ctx);
    write(rdram, node, model_node::vertex_count, read(rdram, entry, model_node_entry::vertex_count));
    write(rdram, node, model_node::triangle_count, read(rdram, entry, model_node_entry::triangle_count));
    write(rdram, node, model_node::vertices, entry + read(rdram, entry, model_node_entry::vertices));
    write(rdram, node, model_node::triangles, entry + read(rdram, entry, model_node_entry::triangles));
    if (format >= format_2) {
        write(rdram, node, model_node::batch_count,
              read_u32(rdram, entry + read(rdram, entry, model_node_entry::batch_count)));
    }
}

// model_asset_resolve_batch_texture (asset, batch): the batch's texture in the
// file, 0 for an untextured batch.
extern "C" void model_asset_resolve_batch_texture(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t asset = a0(ctx);
    const uint32_t batch = a1(ctx);
    const int32_t number = read(rdram, batch, model_batch::texture);
    if (number < 0) {
        write(rdram, batch, model_batch::texture_address, 0);
        return;
    }
    const uint32_t base = read(rdram, asset, model_asset::file);
    if (read(rdram, asset, model_asset::format) == format_1) {
        write(rdram, batch, model_batch::texture_address, base + static_cast<uint32_t>(number));
    } else {
        const uint32_t n = read(rdram, asset, model_asset::node_count);
        const uint32_t offset = read_u32(rdram, base + 0x0C + 4 * n + 4 * static_cast<uint32_t>(number));
        write(rdram, batch, model_batch::texture_address, base + offset);
    }
}

// model_asset_build_from_file (asset): every address of the asset from its
// file, again after the heap has moved the file. A file of no known format,
// or one whose parts lie outside it, gives an asset without nodes.
extern "C" void model_asset_build_from_file(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t asset = a0(ctx);
    const uint32_t file = slot_block(rdram, read(rdram, asset, model_asset::file_slot));
    const uint32_t format = read(rdram, asset, model_asset::format);
    write(rdram, asset, model_asset::file, file);
    const bool known = format == format_1 || format == format_2;
    if (!known) {
        std::fprintf(stderr, "[WARN] Model file at 0x%08X has no known format mark; it is built without nodes\n", file);
    }
    if (!known || !model_file_fits(rdram, file, format, read(rdram, asset, model_asset::node_count))) {
        write(rdram, asset, model_asset::node_count, 0);
        write(rdram, asset, model_asset::nodes, legacy_batch(asset, 0));
        write(rdram, asset, model_asset::hierarchy, 0);
        return;
    }
    const uint32_t n = read(rdram, asset, model_asset::node_count);
    write(rdram, asset, model_asset::nodes, legacy_batch(asset, n));
    const uint32_t t = format == format_2 ? file_word(rdram, file, n + 2) : 0;
    if (format == format_2) {
        write(rdram, asset, model_asset::texture_count, t);
    }
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t node = node_record(rdram, asset, i);
        call_game(rdram, ctx, model_node_asset_init_from_file, node, node_entry(rdram, file, i), format);
        const uint32_t batches =
            format == format_1 ? legacy_batch(asset, i) : file + file_word(rdram, file, n + 4 + t + i);
        write(rdram, node, model_node::batches, batches);
        const uint32_t count = read(rdram, node, model_node::batch_count);
        for (uint32_t b = 0; b < count; b++) {
            call_game(rdram, ctx, model_asset_resolve_batch_texture, asset, batches + model_batch::size * b);
        }
    }
    // Format-1 files name no palette blocks: 0 rather than what the block held.
    write(rdram, asset, model_asset::palettes_4bit,
          format == format_2 ? file + file_word(rdram, file, 2 * n + 4 + t) : 0);
    write(rdram, asset, model_asset::palettes_8bit,
          format == format_2 ? file + file_word(rdram, file, 2 * n + 5 + t) : 0);
    const int32_t hierarchy = static_cast<int32_t>(file_word(rdram, file, format == format_1 ? 2 * n + 2 : n + 3 + t));
    write(rdram, asset, model_asset::hierarchy, hierarchy == -1 ? 0 : file + static_cast<uint32_t>(hierarchy));
}

// model_asset_load_from_memory_slot (asset, slot of the loaded file). The
// format word starts at 0, so a file of an unknown mark is never read by the
// layout of whatever the block held before.
extern "C" void model_asset_load_from_memory_slot(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t asset = a0(ctx);
    const int32_t slot = static_cast<int32_t>(a1(ctx));
    write(rdram, asset, model_asset::file_slot, slot);
    write(rdram, asset, model_asset::format, 0);
    const uint32_t file = slot_block(rdram, slot);
    call_game(rdram, ctx, model_asset_detect_format, asset, read_u8(rdram, file));
    if (read(rdram, asset, model_asset::format) == format_1) {
        call_game(rdram, ctx, model_asset_build_legacy_batches, asset, file);
    }
    call_game(rdram, ctx, model_asset_build_from_file, asset);
}

namespace {

uint32_t total(uint8_t* rdram, uint32_t asset, Field<uint32_t> count) {
    uint32_t sum = 0;
    for (uint32_t i = 0; i < read(rdram, asset, model_asset::node_count); i++) {
        sum += read(rdram, node_record(rdram, asset, i), count);
    }
    return sum;
}

} // namespace

// model_asset_get_total_vertex_count (asset): v0 = the vertices of all nodes.
extern "C" void model_asset_get_total_vertex_count(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, total(rdram, a0(ctx), model_node::vertex_count));
}

// model_asset_get_total_triangle_count (asset): v0 = the triangles of all nodes.
extern "C" void model_asset_get_total_triangle_count(uint8_t* rdram, morvex_context* ctx) {
    return_u32(ctx, total(rdram, a0(ctx), model_node::triangle_count));
}

// func_8000BDA8: the game's empty routine (it only spills its argument).
extern "C" void func_8000BDA8(uint8_t*, morvex_context*) {}
