// The WAD archives of the cartridge: a path walked component by component,
// each component a folder of the current archive or a nested archive file of
// the current folder; the directory block of the archive reached is read into
// the loader's buffer.

#include "asset_loading.h"
#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

constexpr uint32_t root_archive = 0x57AE0;
constexpr uint32_t component_bytes = 28;
constexpr uint32_t longest_component = component_bytes - 1;
// A component with the archive suffix: room for both and the terminator.
constexpr uint32_t archive_name_bytes = 40;
constexpr uint8_t separator = '/';

bool same_name(uint8_t* rdram, morvex_context* ctx, uint32_t a, uint32_t b) {
    return call_game(rdram, ctx, str_compare, a, b) == 0;
}

// Appends the string at `source` to the buffer holding `length` bytes,
// stopping where the buffer would overflow.
uint32_t append_bounded(uint8_t* rdram, uint32_t buffer, uint32_t length, uint32_t source, uint32_t capacity) {
    for (uint8_t byte; length + 1 < capacity && (byte = read_u8(rdram, source)) != 0; source++) {
        write_u8(rdram, buffer + length++, byte);
    }
    write_u8(rdram, buffer + length, 0);
    return length;
}

} // namespace

// wad_select_folder(name) -> 1 when one of the first N folder records (N the
// folder-count word) has that name: it becomes the current folder and N 1.
extern "C" void wad_select_folder(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t name = a0(ctx);
    const uint32_t directory = read(rdram, directory_buffer);
    const uint32_t count = folders_in_block(read(rdram, folder_count));
    for (uint32_t i = 0; i < count; i++) {
        const uint32_t folder = directory + first_folder_record + wad_folder_entry::size * i;
        if (same_name(rdram, ctx, name, folder + wad_folder_entry::name.offset)) {
            write(rdram, current_folder, folder);
            write(rdram, folder_count, 1);
            write(rdram, folder_file_count, read(rdram, folder, wad_folder_entry::file_count));
            return_u32(ctx, 1);
            return;
        }
    }
    return_u32(ctx, 0);
}

// wad_find_wad(name): the file of the current folder named `name` plus the
// archive suffix is a nested archive; the current archive moves to it.
extern "C" void wad_find_wad(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t name = a0(ctx);
    GuestFrame frame(ctx, 0x10 + archive_name_bytes);
    const uint32_t buffer = frame.local(0x10);
    const uint32_t length = append_bounded(rdram, buffer, 0, name, archive_name_bytes);
    append_bounded(rdram, buffer, length, archive_suffix.address, archive_name_bytes);

    const FolderFiles files = current_folder_files(rdram);
    for (uint32_t i = 0; i < files.count; i++) {
        const uint32_t file = files.first + wad_file_entry::size * i;
        if (same_name(rdram, ctx, buffer, file + wad_file_entry::name.offset)) {
            write(rdram, archive_address, read(rdram, archive_address) + read(rdram, file, wad_file_entry::offset));
            return;
        }
    }
}

// wad_open_one(component) -> 1 when it selected a folder, else the directory
// buffer after reading the directory block of the current archive (the root
// one for an empty component, a nested one when the component names one).
extern "C" void wad_open_one(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t name = a0(ctx);
    if (read_u8(rdram, name) == 0) {
        write(rdram, archive_address, root_archive);
    } else {
        if (call_game(rdram, ctx, wad_select_folder, name) == 1) {
            return_u32(ctx, 1);
            return;
        }
        call_game(rdram, ctx, wad_find_wad, name);
    }
    const uint32_t directory = read(rdram, directory_buffer);
    read_cartridge(rdram, ctx, read(rdram, archive_address), directory, directory_block_bytes);
    const uint32_t folder = directory + first_folder_record;
    write(rdram, current_folder, folder);
    write(rdram, folder_count, read_u32(rdram, directory));
    write(rdram, folder_file_count, read(rdram, folder, wad_folder_entry::file_count));
    return_u32(ctx, directory);
}

// wad_open_path(path): upper-cased in place, then each '/'-separated component
// opened in turn, the text after the last '/' too (empty components included).
// Components longer than the 27 characters the buffer holds are cut there.
extern "C" void wad_open_path(uint8_t* rdram, morvex_context* ctx) {
    uint32_t path = a0(ctx);
    call_game(rdram, ctx, str_toupper, path);
    GuestFrame frame(ctx, 0x10 + component_bytes);
    const uint32_t component = frame.local(0x10);
    uint32_t length = 0;
    for (uint8_t byte; (byte = read_u8(rdram, path)) != 0; path++) {
        if (byte == separator) {
            write_u8(rdram, component + length, 0);
            call_game(rdram, ctx, wad_open_one, component);
            length = 0;
        } else if (length < longest_component) {
            write_u8(rdram, component + length++, byte);
        }
    }
    write_u8(rdram, component + length, 0);
    call_game(rdram, ctx, wad_open_one, component);
}
