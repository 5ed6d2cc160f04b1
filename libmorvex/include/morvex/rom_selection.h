#pragma once
// The user's ROM: recognised in any of the three N64 byte orders, converted to
// big-endian, checked against the game's XXH3-64 digest and stored in the data
// folder as "<game id>.z64" through the backup writer. Later starts only check
// and load the stored copy; a copy that fails its digest is deleted.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "morvex/game_registry.h"

namespace morvex {

enum class RomValidationError : uint32_t {
    Good = 0,
    FailedToOpen = 1,     // missing, unreadable or empty
    NotARom = 2,          // none of the three byte-order marks
    IncorrectRom = 3,     // digest and header name differ: another game
    NotYet = 4,           // the game is not supported yet (never produced here)
    IncorrectVersion = 5, // header name matches, digest does not
    OtherError = 6,       // no game with this id is registered
    FailedToWrite = 7,    // the image matched but its copy could not be stored
};

// clang-format off
enum class ByteswapType : uint32_t {
    BigEndian = 0,   // 80 37 12 40, the ".z64" order
    LittleEndian = 1, // 40 12 37 80, every word reversed
    ByteSwapped = 2, // 37 80 40 12, the bytes of every halfword swapped
    Invalid = 3,
};
// clang-format on

// Called by the launcher (main thread). Leaves the valid set as it is.
RomValidationError select_rom(const std::filesystem::path& path, const std::u8string& game_id);
bool is_rom_valid(const std::u8string& game_id);
// Checks every registered game's stored copy; the ids that pass form the valid set.
void check_all_stored_roms();
// Loads the stored copy into the cartridge layer; a copy that fails its digest is
// deleted and false returned.
bool load_stored_rom(const std::u8string& game_id);
// Checks one stored copy, deleting it when it fails.
bool check_stored_rom(const GameEntry& entry);

ByteswapType check_rom_start(std::span<const uint8_t> bytes);
// Moves byte k of every 4-byte group to k ^ index_xor (1: byte-swapped images,
// 3: little-endian images).
void byteswap_data(std::vector<uint8_t>& bytes, uint32_t index_xor);
bool check_hash(std::span<const uint8_t> bytes, uint64_t expected);
// Empty when the file cannot be opened or read.
std::vector<uint8_t> read_file(const std::filesystem::path& path);

} // namespace morvex
