// Loading an archive folder into the asset table under a tag: every file of
// the folder becomes an entry handed to its type's loader, or, when its name
// is already loaded under the tag, goes to the type's reload action.

#include "asset_loading.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "game_models/unlisted_functions.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t name_bytes = 20;

// What a type does: a first step and a second one after it (either may be
// missing).
struct Action {
    morvex_func_t* first = nullptr;
    morvex_func_t* then = nullptr;
};

struct TypeActions {
    Action new_file;
    Action existing_file;
};

// By file type; types 23 and above are read and nothing more.
const TypeActions type_actions[] = {
    {{func_80026DF0}, {}},                            // 0 offset table
    {{asset_load_tex}, {}},                           // 1 texture
    {{asset_load_sp2}, {func_80026EEC}},              // 2 sprite
    {{func_800271C0}, {func_80027680}},               // 3 kmd model
    {{asset_read}, {}},                               // 4
    {{asset_read}, {}},                               // 5
    {{asset_read}, {}},                               // 6
    {{asset_load_gmd}, {asset_reload_gmd}},           // 7 gmd
    {{asset_load_tmd}, {asset_reload_tmd}},           // 8 tmd
    {{asset_read, asset_load_seq}, {asset_load_seq}}, // 9 music sequence
    {{asset_load_ctl}, {}},                           // 10 music bank
    {{asset_read, asset_load_tbl}, {asset_load_tbl}}, // 11 wave table
    {{asset_load_sp3}, {asset_reload_sp3}},           // 12 sp3 model
    {{asset_load_sfb}, {}},                           // 13 sound bank
    {{asset_read, asset_load_sfx}, {asset_load_sfx}}, // 14 sound wave table
    {{asset_load_k2}, {asset_reload_k2}},             // 15 k2 model
    {{asset_load_mov}, {}},                           // 16 animation
    {{asset_load_oc}, {}},                            // 17
    {{asset_load_sym}, {}},                           // 18 player file
    {{asset_load_vox}, {}},                           // 19 voice bank
    {{asset_load_k3}, {asset_reload_k3}},             // 20 k3 model
    {{asset_load_k4}, {asset_reload_k4}},             // 21 k4 model
    {{asset_load_k5}, {asset_reload_k5}},             // 22 k5 model
};

const TypeActions& actions_of(uint32_t type) {
    static const TypeActions read_only{{asset_read}, {}};
    return type < std::size(type_actions) ? type_actions[type] : read_only;
}

void run(uint8_t* rdram, morvex_context* ctx, const Action& action, uint32_t entry) {
    for (morvex_func_t* step : {action.first, action.then}) {
        if (step != nullptr) {
            call_game(rdram, ctx, step, entry);
        }
    }
}

// A new entry at the end of the table for the file record.
uint32_t add_entry(uint8_t* rdram, morvex_context* ctx, uint32_t record, uint16_t tag) {
    const uint32_t index = read(rdram, loaded_asset_count);
    const uint32_t entry = asset_entry_at(index);
    const uint32_t stored = read(rdram, record, wad_file_entry::stored_size);
    const uint32_t unpacked = read(rdram, record, wad_file_entry::unpacked_size);
    call_game(rdram, ctx, str_copy, entry + asset_entry::name.offset, record + wad_file_entry::name.offset);
    write(rdram, entry, asset_entry::data, 0);
    write(rdram, entry, asset_entry::data2, 0);
    write(rdram, entry, asset_entry::slot, -1);
    write(rdram, entry, asset_entry::slot2, -1);
    write(rdram, entry, asset_entry::stored_size, stored);
    write(rdram, entry, asset_entry::unpacked_size, unpacked);
    write(rdram, entry, asset_entry::tag, tag);
    write(rdram, entry, asset_entry::type, static_cast<uint16_t>(read(rdram, record, wad_file_entry::type)));
    write(rdram, entry, asset_entry::rom_address,
          read(rdram, archive_address) + read(rdram, record, wad_file_entry::offset));
    write(rdram, entry, asset_entry::flags, stored != unpacked ? entry_compressed : 0);
    write(rdram, loaded_asset_count, index + 1);
    return entry;
}

} // namespace

// asset_read_all_files_in_folder(tag): every file record of the current
// folder, in directory order. The heap's free bytes are taken once, before
// the first file; a file larger than that is left out. The table holds 256
// entries: new files beyond them are left out with one warning (the game
// would write over the loader's own state).
extern "C" void asset_read_all_files_in_folder(uint8_t* rdram, morvex_context* ctx) {
    const uint16_t tag = static_cast<uint16_t>(a0(ctx));
    const uint32_t free_bytes = call_game(rdram, ctx, heap_get_free_mem, read(rdram, kernel::free_list));
    const FolderFiles files = current_folder_files(rdram);
    bool warned_full = false;
    for (uint32_t i = 0; i < files.count; i++) {
        const uint32_t record = files.first + wad_file_entry::size * i;
        // A name the cartridge left unterminated ends inside its own record.
        write_u8(rdram, record + wad_file_entry::name.offset + name_bytes - 1, 0);
        const int32_t found =
            static_cast<int32_t>(call_game(rdram, ctx, asset_find, record + wad_file_entry::name.offset, tag));
        const TypeActions& actions = actions_of(read(rdram, record, wad_file_entry::type));
        if (found >= 0) {
            run(rdram, ctx, actions.existing_file, asset_entry_at(static_cast<uint32_t>(found)));
            continue;
        }
        if (free_bytes < read(rdram, record, wad_file_entry::unpacked_size)) {
            continue;
        }
        if (read(rdram, loaded_asset_count) >= asset_capacity) {
            if (!warned_full) {
                warn_about_file(rdram, "The asset table is full; not loaded from here on",
                                record + wad_file_entry::name.offset);
                warned_full = true;
            }
            continue;
        }
        run(rdram, ctx, actions.new_file, add_entry(rdram, ctx, record, tag));
    }
}

// asset_open_folder(path, tag): the folder the path names, loaded under the
// tag, with the table compacted before and after and the directory buffer
// cleared.
extern "C" void asset_open_folder(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t path = a0(ctx);
    const uint32_t tag = a1(ctx);
    call_game(rdram, ctx, assets_clear_unused);
    call_game(rdram, ctx, wad_open_path, path);
    call_game(rdram, ctx, asset_read_all_files_in_folder, tag);
    call_game(rdram, ctx, mem_fill, read(rdram, directory_buffer), 0, directory_block_bytes);
    call_game(rdram, ctx, assets_clear_unused);
}
