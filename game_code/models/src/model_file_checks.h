#pragma once
// Model files come from the ROM and from mods: before a model asset is built,
// every part of its file that the builders read or write must lie inside the
// heap block the file was loaded into.

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::models {

// The two layouts of a model file (model_asset::format).
inline constexpr uint32_t format_1 = 1;
inline constexpr uint32_t format_2 = 2;

struct FileExtent {
    uint32_t start;
    uint32_t end;
    // [address, address + bytes) lies inside the file.
    bool holds(uint32_t address, uint64_t bytes) const;
};

// The heap block that holds the file at `file` (its chunk header names the end).
FileExtent file_extent(uint8_t* rdram, uint32_t file);

// True when the file's header, node entries, vertex and triangle arrays (and
// every vertex a triangle names), batches, texture records and hierarchy data
// lie inside it; otherwise one line names the first part that does not.
bool model_file_fits(uint8_t* rdram, uint32_t file, uint32_t format, uint32_t nodes);

} // namespace quellmar::models
