/*
 * Clips the loader's directory walks and cartridge reads to the directory block and the ROM image
 * size, since folder offsets, counts and file sizes all come from the game's data. It also prints
 * warnings that name a game file.
 */
#include "asset_loading.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "game_kernel/functions.h"
#include "morvex/cartridge.h"

namespace quellmar::models {

namespace {

// Stops a name copy after 19 characters even when no terminating zero byte is found.
constexpr uint32_t longest_name = 19;

} // namespace

FolderFiles current_folder_files(uint8_t* rdram) {
    const uint32_t offset = read(rdram, read(rdram, current_folder), wad_folder_entry::files);
    // An offset at or past the block's end yields no records.
    if (offset >= directory_block_bytes) {
        return {0, 0};
    }
    // Caps the count at the whole records between the offset and the block's end.
    const uint32_t room = (directory_block_bytes - offset) / wad_file_entry::size;
    return {read(rdram, directory_buffer) + offset, std::min(read(rdram, folder_file_count), room)};
}

uint32_t folders_in_block(uint32_t count) {
    return std::min(count, (directory_block_bytes - first_folder_record) / wad_folder_entry::size);
}

uint32_t rom_bytes_within(uint32_t offset, uint32_t length) {
    const uint64_t size = morvex::get_rom().size();
    if (offset >= size) {
        return 0;
    }
    // Example: offset size−10 with length 100 gives 10.
    return static_cast<uint32_t>(std::min<uint64_t>(length, size - offset));
}

void read_cartridge(uint8_t* rdram, morvex_context* ctx, uint32_t offset, uint32_t destination, uint32_t length) {
    const uint32_t readable = rom_bytes_within(offset, length);
    if (readable != 0) {
        call_game(rdram, ctx, dma_read, offset, destination, readable);
    }
}

void warn_about_file(uint8_t* rdram, const char* what, uint32_t name) {
    std::string text;
    for (uint32_t i = 0; i < longest_name; i++) {
        const uint8_t byte = read_u8(rdram, name + i);
        if (byte == 0) break;
        // Bytes outside printable ASCII are shown as '?'.
        text.push_back(byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '?');
    }
    std::fprintf(stderr, "[WARN] %s: \"%s\"\n", what, text.c_str());
}

} // namespace quellmar::models
