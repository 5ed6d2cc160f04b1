/*
 * Validates ROM files the user picks, along with the stored copies kept in the config folder. A
 * picked file is read and padded to a four-byte multiple. Its first word decides how it is put
 * into big-endian order, and it is then hashed with XXH3 and compared with the game entry. On a
 * match it is written out as the stored copy. At start-up each stored copy is rechecked: one that
 * fails is deleted, and one that passes is recorded in the set that is_rom_valid consults.
 */
#include "morvex/rom_selection.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <new>
#include <unordered_set>

#include "backup_file/backup_file.h"
#include "morvex/cartridge.h"

namespace morvex {

namespace {

// Offset of the internal name in the big-endian ROM header.
constexpr size_t header_name_offset = 0x20;

// Game ids whose stored copy passed its check; filled by check_all_stored_roms
// during start-up, read afterwards.
std::unordered_set<std::u8string>& valid_roms() {
    static std::unordered_set<std::u8string> ids;
    return ids;
}

std::filesystem::path stored_rom_path(const GameEntry& entry) { return get_config_path() / entry.stored_filename(); }

void remove_stored_rom(const GameEntry& entry) {
    std::error_code ignored;
    std::filesystem::remove(stored_rom_path(entry), ignored);
}

// Compares the name's bytes without a terminator; the size checks are ordered so they cannot
// overflow.
bool header_name_matches(std::span<const uint8_t> bytes, const std::string& name) {
    if (bytes.size() < header_name_offset || bytes.size() - header_name_offset < name.size()) {
        return false;
    }
    return std::memcmp(bytes.data() + header_name_offset, name.data(), name.size()) == 0;
}

} // namespace

// The byte order of the first word tells the dump format; input under four bytes, or with any
// other first word, is invalid.
ByteswapType check_rom_start(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) {
        return ByteswapType::Invalid;
    }
    auto starts_with = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        return bytes[0] == a && bytes[1] == b && bytes[2] == c && bytes[3] == d;
    };
    if (starts_with(0x80, 0x37, 0x12, 0x40)) {
        return ByteswapType::BigEndian;
    }
    if (starts_with(0x40, 0x12, 0x37, 0x80)) {
        return ByteswapType::LittleEndian;
    }
    if (starts_with(0x37, 0x80, 0x40, 0x12)) {
        return ByteswapType::ByteSwapped;
    }
    return ByteswapType::Invalid;
}

// In each whole 4-byte group, byte k moves to k ^ index_xor. An index_xor of 1 swaps pairs (37 80
// 40 12 becomes 80 37 12 40), and 3 reverses the group (40 12 37 80 becomes 80 37 12 40). A tail
// of fewer than 4 bytes is left as it is.
void byteswap_data(std::vector<uint8_t>& bytes, uint32_t index_xor) {
    for (size_t group = 0; group + 4 <= bytes.size(); group += 4) {
        uint8_t original[4];
        std::memcpy(original, &bytes[group], 4);
        for (uint32_t k = 0; k < 4; k++) {
            bytes[group + (k ^ index_xor)] = original[k];
        }
    }
}

bool check_hash(std::span<const uint8_t> bytes, uint64_t expected) {
    return XXH3_64bits(bytes.data(), bytes.size()) == expected;
}

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    // A folder opens as a stream too, and reports a nonsense size.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return {};
    }
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        return {};
    }
    file.seekg(0, std::ios::end);
    std::streamoff size = file.tellg();
    // Also catches a failed tellg, which returns -1.
    if (size <= 0) {
        return {};
    }
    file.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes;
    // A size too large to allocate gives an empty result like every other failure, so callers test
    // for empty.
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return {};
    }
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!file) {
        return {};
    }
    return bytes;
}

RomValidationError select_rom(const std::filesystem::path& path, const std::u8string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) {
        return RomValidationError::OtherError;
    }
    std::vector<uint8_t> bytes = read_file(path);
    if (bytes.empty()) {
        return RomValidationError::FailedToOpen;
    }
    // Pads with zeros to a four-byte multiple so byteswap_data covers every byte; the hash is then
    // taken over the padded data.
    bytes.resize((bytes.size() + 3) & ~size_t{3}, 0);
    switch (check_rom_start(bytes)) {
    case ByteswapType::Invalid: return RomValidationError::NotARom;
    case ByteswapType::ByteSwapped: byteswap_data(bytes, 1); break;
    case ByteswapType::LittleEndian: byteswap_data(bytes, 3); break;
    case ByteswapType::BigEndian: break;
    }
    if (!check_hash(bytes, entry->rom_hash)) {
        // A matching header name with a wrong hash is reported as a different version of the same
        // game.
        return header_name_matches(bytes, entry->internal_name) ? RomValidationError::IncorrectVersion
                                                                : RomValidationError::IncorrectRom;
    }
    // A copy that was not stored must not be reported as good: the launcher would
    // accept the ROM and the game start would fail later.
    if (!backup_file::write_file_with_backup(stored_rom_path(*entry), bytes)) {
        return RomValidationError::FailedToWrite;
    }
    return RomValidationError::Good;
}

bool check_stored_rom(const GameEntry& entry) {
    // A copy that fails is deleted, so later starts do not find it.
    bool ok = check_hash(read_file(stored_rom_path(entry)), entry.rom_hash);
    if (!ok) {
        remove_stored_rom(entry);
    }
    return ok;
}

void check_all_stored_roms() {
    for_each_game([](const GameEntry& entry) {
        if (check_stored_rom(entry)) {
            // Only ids that pass here enter the set; select_rom does not add to it.
            valid_roms().insert(entry.game_id);
        }
    });
}

bool is_rom_valid(const std::u8string& game_id) { return valid_roms().contains(game_id); }

// Rechecks the hash on every load and deletes a copy that no longer matches, before moving the
// bytes into the ROM store.
bool load_stored_rom(const std::u8string& game_id) {
    const GameEntry* entry = find_game(game_id);
    if (entry == nullptr) {
        return false;
    }
    std::vector<uint8_t> bytes = read_file(stored_rom_path(*entry));
    if (!check_hash(bytes, entry->rom_hash)) {
        remove_stored_rom(*entry);
        return false;
    }
    set_rom_contents(std::move(bytes));
    return true;
}

} // namespace morvex
