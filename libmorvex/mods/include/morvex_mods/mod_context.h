#pragma once
// The registry of the mod system: the games mods may target, the kinds of
// content a mod can carry and the archive extensions that hold mods, and the
// mods opened from the mods folder or from memory with their lookups and order.
// There is one context in the program (mod_system.h); its callers hold the mod
// system's lock, and the context's own mutexes are taken inside that lock.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "morvex/version.h"
#include "morvex_mods/config_storage.h"
#include "morvex_mods/manifest.h"
#include "morvex_mods/mod_errors.h"

namespace morvex::mods {

class ModContext;
class ModHandle;

struct ModContentTypeId {
    size_t value = 0; // position in the context's content types
    bool operator==(const ModContentTypeId&) const = default;
};

// A kind of content, marked by a file of that name inside a mod.
struct ModContentType {
    std::string content_filename;
    bool allow_runtime_toggle = false;
    void (*on_enabled)(ModContext& context, const ModHandle& mod) = nullptr;
    void (*on_disabled)(ModContext& context, const ModHandle& mod) = nullptr;
    void (*on_reordered)(ModContext& context) = nullptr;
};

struct ModContainerType {
    std::vector<ModContentTypeId> supported_content_types; // empty: every registered type
    bool requires_manifest = true;
};

struct ModOpenErrorDetails {
    std::filesystem::path mod_path; // the mod id for a mod held in memory
    ModOpenError error = ModOpenError::Good;
    std::string error_param;
};

// One opened mod.
class ModHandle {
public:
    ModHandle(ModManifest&& manifest, ConfigStorage&& config_storage, std::vector<size_t>&& game_indices,
              std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);
    ModHandle(ModHandle&&) = default;
    ModHandle& operator=(ModHandle&&) = default;

    ModManifest manifest;
    ConfigStorage config_storage; // guarded by the context's option-values mutex
    std::vector<ModContentTypeId> content_types;
    std::vector<char> thumbnail; // "thumb.dds" or "thumb.png" as read, not decoded
    std::vector<size_t> game_indices;
};

inline constexpr const char* thumbnail_dds_name = "thumb.dds";
inline constexpr const char* thumbnail_png_name = "thumb.png";
inline constexpr const char* mod_manifest_name = "mod.json";

class ModContext {
public:
    // Registers the content types "mod_syms.bin" (code, id 0) and "patch.bps"
    // (ROM patch, id 1) and the container "mvm" (every type, manifest required).
    ModContext();
    ModContext(const ModContext&) = delete;
    ModContext& operator=(const ModContext&) = delete;

    // Registration (start-up).
    void register_game(const std::string& mod_game_id); // a known id keeps its index
    // The bytes are not copied and must outlive the context; the first id wins.
    void register_embedded_mod(const std::string& mod_id, std::span<const uint8_t> bytes);
    ModContentTypeId register_content_type(const ModContentType& type);
    // False when an id is not registered, the extension holds a "." or is known.
    bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& content_types,
                                 bool requires_manifest);
    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);

    // mod_scan.cpp: forgets the opened mods, then opens every mod of the folder
    // (sorted by name, so the first of two duplicates is the same every run) and
    // every mod held in memory whose id is not open yet. Each entry prints
    // "Opening mod %s" or "Skipping non-mod %s%s"; failures are returned, not
    // printed. Refused while mods are loaded: nothing changes, nothing returned.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mod_folder);
    // Forgets every opened mod, its lookups and the order. Refused (false, one
    // line printed) while mods are loaded: their handles own live code.
    bool close_mods();

    // mod_opening.cpp: each records the mod on success; error_param names the
    // offending key, text, id or game on some failures.
    ModOpenError open_mod_from_path(const std::filesystem::path& path, std::string& error_param,
                                    const std::vector<ModContentTypeId>& supported_content_types,
                                    bool requires_manifest);
    ModOpenError open_mod_from_memory(std::span<const uint8_t> bytes, std::string& error_param,
                                      const std::vector<ModContentTypeId>& supported_content_types,
                                      bool requires_manifest);
    ModOpenError open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                        const std::vector<ModContentTypeId>& supported_content_types,
                                        bool requires_manifest);
    void add_opened_mod(ModManifest&& manifest, ConfigStorage&& storage, std::vector<size_t>&& game_indices,
                        std::vector<ModContentTypeId>&& content_types, std::vector<char>&& thumbnail);

    // Game start: the loader records the game it loaded mods for and the loaded
    // mods by id (to their mod index) once loading succeeded; unloading forgets them.
    void set_loaded_mods(size_t game_index, std::unordered_map<std::string, size_t> loaded_mods_by_id);
    void clear_loaded_mods();
    bool mods_loaded() const { return loaded_game_index_ != no_index; }

    // Queries by mod index (position among the opened mods). An index past the
    // opened mods gives the empty value.
    size_t num_opened_mods() const { return opened_mods_.size(); }
    // The opened mod at an index, or null.
    const ModHandle* opened_mod(size_t mod_index) const;
    std::string get_mod_display_name(size_t mod_index) const;
    std::string get_mod_id(size_t mod_index) const;
    Version get_mod_version(size_t mod_index) const;
    std::filesystem::path get_mod_path(size_t mod_index) const;
    // 0 met, 1 not a declared dependency, 2 no loaded mod has the id, 3 the
    // loaded one is older (major, minor, patch; suffixes do not count).
    int is_dependency_met(size_t mod_index, const std::string& dependency_id) const;
    // Position in the user's mod order; SIZE_MAX for an unknown mod.
    size_t get_mod_order_index(size_t mod_index) const;
    size_t get_mod_order_index(const std::string& mod_id) const;

    // Queries by id; an unknown id gives the empty value.
    const ConfigSchema& get_mod_config_schema(const std::string& mod_id) const;
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const;
    std::string get_mod_id_from_filename(const std::filesystem::path& filename) const;
    std::string get_mod_filename(const std::string& mod_id) const;

    // The stored value, else the option's default, else nothing.
    ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) const;
    ConfigValue get_mod_config_value(const std::string& mod_id, const std::string& option_id) const;

    static constexpr size_t no_index = SIZE_MAX;

private:
    const ModHandle* find_mod(const std::string& mod_id) const;
    void rebuild_mod_order_lookup();
    bool refuse_while_loaded(const char* action) const;

    // Written at start-up before other callers exist.
    std::vector<ModContentType> content_types_;
    std::unordered_map<std::string, ModContainerType> container_types_; // ".ext" -> type
    std::unordered_map<std::string, size_t> mod_game_ids_;               // mod game id -> game index
    std::unordered_map<std::string, std::span<const uint8_t>> embedded_mod_bytes_;
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;

    // Guarded by opened_mods_mutex_ where changed (adding and closing), read by
    // callers holding the mod system's lock.
    mutable std::mutex opened_mods_mutex_;
    std::vector<ModHandle> opened_mods_; // a mod's index is its position
    std::unordered_map<std::string, size_t> opened_mods_by_id_;
    std::unordered_map<std::string, size_t> opened_mods_by_filename_;
    std::vector<size_t> opened_mods_order_; // mod indices in the user's order
    std::vector<size_t> mod_order_lookup_;  // mod index -> position in the order
    std::unordered_set<std::string> mod_ids_; // ids taken by this scan, failed mods included

    // Guards the opened mods' stored option values.
    mutable std::mutex mod_config_storage_mutex_;

    // Written by the loader at game start and when mods are unloaded.
    size_t loaded_game_index_ = no_index;
    std::unordered_map<std::string, size_t> loaded_mods_by_id_;

    const ConfigSchema empty_schema_;
    const std::vector<char> empty_bytes_;
};

} // namespace morvex::mods
