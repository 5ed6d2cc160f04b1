#pragma once
// The way every part of the program reaches the one mod context: each function
// takes the mod system's lock (plain, not recursive), forwards to the context
// member of the same name and releases the lock. A function called with the
// lock held must not call another of these.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "morvex/mod_services.h"
#include "morvex_mods/mod_context.h"

namespace morvex::mods {

// The one context, made during static initialisation, and its lock. Callers
// that use the context directly (loading at game start) hold the lock.
extern std::unique_ptr<ModContext> mod_context;
extern std::mutex mod_context_mutex;

// Start-up, no lock: readies the live recompiler, creates the data folder's
// "mods" and "mod_config" folders (throws std::filesystem::filesystem_error when
// it cannot) and points the context at them and at "mods.json".
void initialize_mods();
// Opens every mod of the mods folder and every mod held in memory, prints
// "Error opening mod %s: %s (%s)" for each failure, then applies "mods.json"
// (order and enabled mods). False (nothing changed) while mods are loaded.
bool scan_mods();
// The data folder's "mods" folder; no lock, not created or checked.
std::filesystem::path get_mods_directory();

// Registration before start-up.
void register_game(const std::string& mod_game_id);
void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes);
ModContentTypeId register_mod_content_type(const ModContentType& type);
bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest);

// False (nothing forgotten) while mods are loaded.
bool close_mods();

// Game start: the runtime's loader. Loads the game's enabled mods under the
// lock and turns each failure into the line the start-up message shows (the
// mod's display name, else its id).
std::vector<ModLoadFailure> load_mods_at_game_start(const GameEntry& game, uint8_t* rdram, int32_t load_address,
                                                    uint32_t& ram_used);

// Enabling, order and option values; see ModContext. Each change is saved in
// the background.
void enable_mod(const std::string& mod_id, bool enabled);
bool is_mod_enabled(const std::string& mod_id);
bool is_mod_auto_enabled(const std::string& mod_id);
void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index);
void set_mod_config_value(size_t mod_index, const std::string& option_id, const ConfigValue& value);
void set_mod_config_value(const std::string& mod_id, const std::string& option_id, const ConfigValue& value);

// Queries; see ModContext.
std::string get_mod_display_name(size_t mod_index);
std::string get_mod_id(size_t mod_index);
Version get_mod_version(size_t mod_index);
std::filesystem::path get_mod_path(size_t mod_index);
int is_dependency_met(size_t mod_index, const std::string& dependency_id);
size_t get_mod_order_index(size_t mod_index);
size_t get_mod_order_index(const std::string& mod_id);
// References into the context, valid until the next close or scan.
const ConfigSchema& get_mod_config_schema(const std::string& mod_id);
const std::vector<char>& get_mod_thumbnail(const std::string& mod_id);
std::string get_mod_id_from_filename(const std::filesystem::path& filename);
std::string get_mod_filename(const std::string& mod_id);
ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id);
ConfigValue get_mod_config_value(const std::string& mod_id, const std::string& option_id);
std::optional<ModDetails> get_details_for_mod(const std::string& mod_id);
std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id);
std::pair<std::string, std::string> get_mod_import_info(size_t mod_index, size_t import_index);

} // namespace morvex::mods
