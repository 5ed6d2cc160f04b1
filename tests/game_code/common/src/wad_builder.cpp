/*
 * Assembles the archive format: a fixed 0x2800-byte directory holding the folder count, 32-byte
 * folder records and 36-byte file records, followed by each file's data on 4-byte boundaries.
 * put_word and words are the big-endian writers the picture and sprite builders also use.
 */
#include "game_test/wad_builder.h"

#include <cassert>

namespace quellmar::test {

namespace {

// The directory size is fixed, so every file record must fit below it and the first file's data
// always starts at 0x2800.
constexpr uint32_t directory_bytes = 0x2800;
constexpr uint32_t folder_bytes = 32;
constexpr uint32_t file_bytes = 36;
// Names must stay under 20 bytes, so a zero from the zero-filled directory ends each one.
constexpr uint32_t name_bytes = 20;

void put_name(std::vector<uint8_t>& bytes, uint32_t offset, const std::string& name) {
    assert(name.size() < name_bytes);
    for (uint32_t i = 0; i < name.size(); i++) bytes[offset + i] = static_cast<uint8_t>(name[i]);
}

} // namespace

// Grows the vector as needed and writes high byte first: 0x12345678 becomes 12 34 56 78.
void put_word(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value) {
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, 0);
    for (uint32_t i = 0; i < 4; i++) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    uint32_t offset = 0;
    for (uint32_t value : values) {
        put_word(bytes, offset, value);
        offset += 4;
    }
    return bytes;
}

std::vector<uint8_t> build_wad(const std::vector<WadFolder>& folders) {
    std::vector<uint8_t> wad(directory_bytes, 0);
    put_word(wad, 0, static_cast<uint32_t>(folders.size()));
    // All file records come after every folder record: with 3 folders the first file record is at
    // 8 + 96 = 0x68.
    uint32_t record = 8 + folder_bytes * static_cast<uint32_t>(folders.size());
    for (uint32_t f = 0; f < folders.size(); f++) {
        const uint32_t folder = 8 + folder_bytes * f;
        put_name(wad, folder, folders[f].name);
        // Folder record: name at 0, its first file record's offset at 0x14, file count at 0x18;
        // each folder's files occupy consecutive records.
        put_word(wad, folder + 0x14, record);
        put_word(wad, folder + 0x18, static_cast<uint32_t>(folders[f].files.size()));
        for (const WadFile& file : folders[f].files) {
            assert(record + file_bytes <= directory_bytes);
            put_name(wad, record, file.name);
            // The data offset is the archive's length so far, counted from the archive's start.
            put_word(wad, record + 0x14, static_cast<uint32_t>(wad.size()));
            put_word(wad, record + 0x18, file.type);
            put_word(wad, record + 0x1C, static_cast<uint32_t>(file.data.size()));
            // An unpacked size of 0 means the data is stored unpacked, so the stored size is
            // repeated.
            put_word(wad, record + 0x20, file.unpacked != 0 ? file.unpacked : static_cast<uint32_t>(file.data.size()));
            wad.insert(wad.end(), file.data.begin(), file.data.end());
            // Files start on word boundaries.
            wad.resize((wad.size() + 3) & ~size_t{3}, 0);
            // A 5-byte file is padded to 8, so the next file's data starts 8 bytes later.
            record += file_bytes;
        }
    }
    return wad;
}

} // namespace quellmar::test
