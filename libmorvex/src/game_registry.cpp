/*
 * Holds process-wide game configuration: registered games keyed by ID, the registrar told about
 * mod game IDs, the config path, the project version and which game is current. Insertion into the
 * game table and the current-game slot each have their own mutex. The remaining fields and lookups
 * in the table take no lock.
 */
#include "morvex/game_registry.h"

#include <mutex>
#include <unordered_map>

namespace morvex {

namespace {

struct GameRegistry {
    std::mutex game_roms_mutex; // guards insertion into games
    std::unordered_map<std::u8string, GameEntry> games;
    mod_game_registrar_t* mod_game_registrar = nullptr;
    std::filesystem::path config_path;
    Version project_version;

    std::mutex current_game_mutex; // guards current_game
    std::optional<std::u8string> current_game;
};

GameRegistry& registry() {
    static GameRegistry state;
    return state;
}

} // namespace

void register_game(const GameEntry& entry) {
    GameRegistry& state = registry();
    {
        std::lock_guard lock(state.game_roms_mutex);
        // emplace leaves any existing entry under the same ID in place.
        state.games.emplace(entry.game_id, entry);
    }
    // The registrar is called only for entries with a mod game ID and only once one is set. Games
    // registered before set_mod_game_registrar are not passed to it later.
    if (!entry.mod_game_id.empty() && state.mod_game_registrar != nullptr) {
        state.mod_game_registrar(entry.mod_game_id);
    }
}

const GameEntry* find_game(const std::u8string& game_id) {
    const auto& games = registry().games;
    auto found = games.find(game_id);
    return found == games.end() ? nullptr : &found->second;
}

void for_each_game(const std::function<void(const GameEntry&)>& visit) {
    for (const auto& [id, entry] : registry().games) {
        visit(entry);
    }
}

void set_mod_game_registrar(mod_game_registrar_t* registrar) { registry().mod_game_registrar = registrar; }

void register_config_path(const std::filesystem::path& path) { registry().config_path = path; }

const std::filesystem::path& get_config_path() { return registry().config_path; }

void set_project_version(const Version& version) { registry().project_version = version; }

const Version& get_project_version() { return registry().project_version; }

void set_current_game(std::optional<std::u8string> game_id) {
    GameRegistry& state = registry();
    std::lock_guard lock(state.current_game_mutex);
    state.current_game = std::move(game_id);
}

std::u8string current_game_id() {
    GameRegistry& state = registry();
    std::lock_guard lock(state.current_game_mutex);
    // value() throws std::bad_optional_access when no game is current.
    return state.current_game.value();
}

std::string current_mod_game_id() {
    // This yields an empty string when the current ID has no registered entry.
    const GameEntry* entry = find_game(current_game_id());
    return entry == nullptr ? std::string() : entry->mod_game_id;
}

// Copies the ID under the lock and looks it up after releasing it. It returns null when no game is
// current, rather than throwing like current_game_id.
const GameEntry* current_game_entry() {
    GameRegistry& state = registry();
    std::optional<std::u8string> id;
    {
        std::lock_guard lock(state.current_game_mutex);
        id = state.current_game;
    }
    return id ? find_game(*id) : nullptr;
}

} // namespace morvex
