/*
 * Builds a registry entry for a test ROM and stores that ROM through the program's own ROM
 * selection. The entry is keyed by the XXH3-64 hash of the exact bytes that store_synthetic_rom
 * writes.
 */
#include "morvex_test/synthetic_game.h"

#include <xxhash.h>

#include <fstream>

#include "morvex/rom_selection.h"

namespace morvex::test {

GameEntry synthetic_game_entry(std::span<const uint8_t> rom, const std::u8string& game_id, morvex_func_t* entry) {
    GameEntry game;
    game.rom_hash = XXH3_64bits(rom.data(), rom.size());
    game.internal_name = "QUELL MAR";
    game.game_id = game_id;
    game.is_enabled = true;
    game.entrypoint_address = 0xFFFFFFFF80000400ull;
    game.entrypoint = entry;
    return game;
}

bool store_synthetic_rom(std::span<const uint8_t> rom, const std::u8string& game_id,
                         const std::filesystem::path& folder) {
    const std::filesystem::path user_rom = folder / "user.z64";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // select_rom reads it.
    std::ofstream(user_rom, std::ios::binary)
        .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    return select_rom(user_rom, game_id) == RomValidationError::Good;
}

} // namespace morvex::test
