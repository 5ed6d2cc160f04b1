#pragma once
// The games the runtime can run, registered by the application before start-up,
// and the game that was asked for. The table is written on the first thread
// before start-up and only read afterwards.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "morvex/version.h"
#include "morvex_abi/context.h"

namespace morvex {

enum class SaveType : uint32_t {
    None = 0,
    Eep4k = 1,
    Eep16k = 2,
    Sram = 3,
    Flashram = 4,
    AllowAll = 5,
};

struct GameEntry {
    using decompression_routine_t = std::vector<uint8_t>(std::span<const uint8_t> rom);

    uint64_t rom_hash = 0;     // XXH3-64 (seed 0) of the big-endian image, zero-padded to 4 bytes
    std::string internal_name; // header name at ROM offset 0x20, compared over its own length
    std::u8string game_id;
    std::string mod_game_id; // empty: the game takes no mods
    SaveType save_type = SaveType::None;
    bool is_enabled = false;
    decompression_routine_t* decompression_routine = nullptr;
    bool has_compressed_code = false;
    uint64_t entrypoint_address = 0; // sign-extended N64 address
    morvex_func_t* entrypoint = nullptr;
    morvex_func_t* thread_create_callback = nullptr;
    morvex_func_t* on_init_callback = nullptr;

    std::u8string stored_filename() const { return game_id + u8".z64"; }
};

// Adds the entry unless its id is already registered (the first stays); a game
// that takes mods is then announced to the mod system.
void register_game(const GameEntry& entry);
// The registered entry of an id, or null.
const GameEntry* find_game(const std::u8string& game_id);
void for_each_game(const std::function<void(const GameEntry&)>& visit);

// Where the mod system learns the ids that mods may target. The mod system
// installs it; until then register_game announces nobody.
using mod_game_registrar_t = void(const std::string& mod_game_id);
void set_mod_game_registrar(mod_game_registrar_t* registrar);

// The data folder: stored ROMs directly in it, saves and mod data in subfolders.
void register_config_path(const std::filesystem::path& path);
const std::filesystem::path& get_config_path();

void set_project_version(const Version& version);
const Version& get_project_version();

// The game the launcher asked for, guarded by its own mutex. Set when a start is
// requested, cleared on quit.
void set_current_game(std::optional<std::u8string> game_id);
// Throws std::bad_optional_access when no game was asked for.
std::u8string current_game_id();
std::string current_mod_game_id();
// The current game's entry, or null when none is set.
const GameEntry* current_game_entry();

} // namespace morvex
