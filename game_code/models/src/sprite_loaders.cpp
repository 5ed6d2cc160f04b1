// Sprite files (type 2): their frame records point into the file and at the
// textures the file names, which must be loaded under the same tag first.
// The file's block may move with the heap: a move callback follows it.

#include <algorithm>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t texture_names = 4;
constexpr uint32_t texture_name_bytes = 16;
constexpr uint32_t texture_header_bytes = 16;

// The data of each texture the file names (0 for a missing one), until the
// first empty name.
struct Textures {
    uint32_t data[texture_names] = {};
    uint32_t entry[texture_names] = {};
};

Textures find_textures(uint8_t* rdram, morvex_context* ctx, uint32_t file, uint16_t tag) {
    Textures found;
    for (uint32_t k = 0; k < texture_names; k++) {
        const uint32_t name = file + sprite_file::texture_names.offset + texture_name_bytes * k;
        write_u8(rdram, name + texture_name_bytes - 1, 0);
        if (read_u8(rdram, name) == 0) {
            break;
        }
        const int32_t index = static_cast<int32_t>(call_game(rdram, ctx, asset_find, name, tag));
        if (index >= 0) {
            found.entry[k] = asset_table.address + asset_entry::size * static_cast<uint32_t>(index);
            found.data[k] = read(rdram, found.entry[k], asset_entry::data);
        }
    }
    return found;
}

// Each frame's texture address from its index (0 for an index past the names).
void resolve_frames(uint8_t* rdram, uint32_t file, const Textures& textures) {
    const uint32_t frames = read(rdram, file, sprite_file::frames);
    const uint32_t count = read(rdram, file, sprite_file::frame_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t frame = frames + sprite_frame_record::size * i;
        const uint32_t index = read(rdram, frame, sprite_frame_record::texture);
        write(rdram, frame, sprite_frame_record::texture_data, index < texture_names ? textures.data[index] : 0);
    }
}

// The palette entry the texture's first texel selects becomes 0 (transparent),
// when it lies inside the texture's file.
void clear_colour_key(uint8_t* rdram, uint32_t texture_entry, uint32_t texture) {
    const uint64_t texels =
        static_cast<uint64_t>(read(rdram, texture, texture_file::width)) * read(rdram, texture, texture_file::height);
    const uint64_t at = texture_header_bytes + texels + 2ull * read_u8(rdram, texture + texture_header_bytes);
    if (at + 2 <= read(rdram, texture_entry, asset_entry::unpacked_size)) {
        write_u16(rdram, texture + static_cast<uint32_t>(at), 0);
    }
}

} // namespace

// asset_load_sp2(entry): the file read; its frame table and frame images
// relocated to addresses; each named texture found under the entry's tag and
// its colour key cleared; each frame given its texture's data; the move
// callback registered. A missing texture leaves its frames' texture word 0,
// frame records the file cannot hold are not read (its frame count is cut to
// the records that fit), and a file shorter than its header is left as read.
extern "C" void asset_load_sp2(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    call_game(rdram, ctx, asset_read, entry);
    const uint32_t file = read(rdram, entry, asset_entry::data);
    if (file == 0) {
        return;
    }
    const uint32_t size = read(rdram, entry, asset_entry::unpacked_size);
    if (size < sprite_file::size) {
        return; // not even the header: nothing in it is used
    }
    const uint32_t table_offset = read(rdram, file, sprite_file::frames);
    const uint32_t fitting = table_offset > size ? 0 : (size - table_offset) / sprite_frame_record::size;
    write(rdram, file, sprite_file::frame_count, std::min(read(rdram, file, sprite_file::frame_count), fitting));
    write(rdram, file, sprite_file::frames, file + table_offset);

    const Textures textures = find_textures(rdram, ctx, file, read(rdram, entry, asset_entry::tag));
    for (uint32_t k = 0; k < texture_names; k++) {
        if (textures.data[k] != 0) {
            clear_colour_key(rdram, textures.entry[k], textures.data[k]);
        }
    }
    const uint32_t frames = read(rdram, file, sprite_file::frames);
    for (uint32_t i = 0; i < read(rdram, file, sprite_file::frame_count); i++) {
        const uint32_t frame = frames + sprite_frame_record::size * i;
        write(rdram, frame, sprite_frame_record::image, read(rdram, frame, sprite_frame_record::image) + file);
    }
    resolve_frames(rdram, file, textures);
    call_game(rdram, ctx, heap_set_move_callback, static_cast<uint32_t>(read(rdram, entry, asset_entry::slot)),
              address_of::func_80027004, 0);
}

// func_80026EEC(entry): the reload of a sprite file finds its textures again;
// offsets and colour keys were taken care of at the first load.
extern "C" void func_80026EEC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t entry = a0(ctx);
    const uint32_t file = read(rdram, entry, asset_entry::data);
    if (file == 0) {
        return;
    }
    resolve_frames(rdram, file, find_textures(rdram, ctx, file, read(rdram, entry, asset_entry::tag)));
}

// func_80027004(new address, old address): a sprite file's block moved; its
// frame table and frame images follow.
extern "C" void func_80027004(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t file = a0(ctx);
    const uint32_t delta = a0(ctx) - a1(ctx);
    const uint32_t frames = read(rdram, file, sprite_file::frames) + delta;
    write(rdram, file, sprite_file::frames, frames);
    const uint32_t count = read(rdram, file, sprite_file::frame_count);
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t frame = frames + sprite_frame_record::size * i;
        write(rdram, frame, sprite_frame_record::image, read(rdram, frame, sprite_frame_record::image) + delta);
    }
}
