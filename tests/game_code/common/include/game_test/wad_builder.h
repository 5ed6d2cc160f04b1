#pragma once
// WAD archives as the game's cartridge holds them, built for tests: a
// 0x2800-byte directory block (folder count, 32-byte folder records from +8,
// 36-byte file records after them) followed by the files' data. A nested
// archive is a file whose data is another archive.

#include <cstdint>
#include <string>
#include <vector>

namespace quellmar::test {

// The types a file record names, which the game's loaders tell apart.
namespace file_type {
constexpr uint32_t offset_table = 0;    // an animation block: offsets, then the animations
constexpr uint32_t picture = 1;         // game_test/picture_files.h
constexpr uint32_t sprite = 2;          // game_test/picture_files.h
constexpr uint32_t kmd = 3;             // a model the stage's tile grid draws
constexpr uint32_t data = 4;            // read as it is
constexpr uint32_t tmd = 8;             // a model file
constexpr uint32_t sprite3d = 12;       // sp3: a 3D sprite's model, a node per frame
constexpr uint32_t animated_model = 22; // k5: animated, drawn through depth-sorted groups
} // namespace file_type

struct WadFile {
    std::string name;
    uint32_t type = file_type::data;
    std::vector<uint8_t> data;
    // The unpacked size recorded for the file: the data's size unless given
    // (a different one marks the file compressed).
    uint32_t unpacked = 0;
};

struct WadFolder {
    std::string name;
    std::vector<WadFile> files;
};

std::vector<uint8_t> build_wad(const std::vector<WadFolder>& folders);

// Big-endian words and names for file contents.
void put_word(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value);
std::vector<uint8_t> words(std::initializer_list<uint32_t> values);

} // namespace quellmar::test
