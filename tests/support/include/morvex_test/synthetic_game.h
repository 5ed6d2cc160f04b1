#pragma once
// A synthetic game the runtime can start: an entry for a cartridge built by
// the test, and that cartridge stored as the game's ROM.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "morvex/game_registry.h"

namespace morvex::test {

// The cartridge's digest, the header name "QUELL MAR", enabled, booting at
// 0x80000400 into `entry`.
GameEntry synthetic_game_entry(std::span<const uint8_t> rom, const std::u8string& game_id, morvex_func_t* entry);

// Writes the cartridge into `folder` and has the runtime check and store it as
// the registered game's ROM; false when the runtime refuses it.
bool store_synthetic_rom(std::span<const uint8_t> rom, const std::u8string& game_id,
                         const std::filesystem::path& folder);

} // namespace morvex::test
