#pragma once
// What the asset table, the archive walk and the loaders share: the table's
// entries, cartridge reads that stay inside the ROM image, and the warning
// lines of the loader.

#include <cstdint>

#include "game_common/call.h"
#include "game_models/memory_map.h"

namespace quellmar::models {

inline constexpr uint32_t asset_capacity = 256;
inline constexpr uint16_t entry_free = 0x1;
inline constexpr uint16_t entry_compressed = 0x2;
// The loader always reads a directory block of this size.
inline constexpr uint32_t directory_block_bytes = 0x2800;
inline constexpr uint32_t first_folder_record = 0x08;

inline uint32_t asset_entry_at(uint32_t index) { return asset_table.address + index * asset_entry::size; }

// The file records of the current folder: the first one's address in the
// directory buffer and how many there are. Records the directory block cannot
// hold are never read (the counts come from the cartridge).
struct FolderFiles {
    uint32_t first;
    uint32_t count;
};
FolderFiles current_folder_files(uint8_t* rdram);
// The folder records a directory block holds of `count`.
uint32_t folders_in_block(uint32_t count);

// How many of `length` bytes from cartridge offset `offset` lie inside the
// ROM image (a stored size read from an archive is not trusted to).
uint32_t rom_bytes_within(uint32_t offset, uint32_t length);

// A blocking cartridge read of the part of the range inside the ROM image
// (nothing when none is).
void read_cartridge(uint8_t* rdram, morvex_context* ctx, uint32_t offset, uint32_t destination, uint32_t length);

// "[WARN] <what>: <name>" on standard error, the name an asset or file name
// of the game's data (at most 19 characters are shown).
void warn_about_file(uint8_t* rdram, const char* what, uint32_t name);

} // namespace quellmar::models
