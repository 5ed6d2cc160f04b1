#pragma once
// The registry of the mod system: the games mods may target, the kinds of
// content a mod can carry and the archive extensions that hold mods, the mods
// opened from the mods folder or from memory with their lookups, the user's
// order and the enabled ones, the writer of the mod settings files, and what
// loading mods at game start keeps.
//
// There is one context in the program (mod_system.h); its callers hold the mod
// system's lock. Inside it the order is: opened_mods_mutex_, then
// mod_config_storage_mutex_.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "N64Morvex/live_generator.h"
#include "morvex/game_registry.h"
#include "morvex/overlays.h"
#include "morvex/version.h"
#include "morvex_mods/config_storage.h"
#include "morvex_mods/manifest.h"
#include "morvex_mods/mod_errors.h"
#include "morvex_mods/mod_handle.h"
#include "morvex_mods/mod_loading.h"
#include "morvex_mods/mod_settings.h"

namespace morvex::mods {

class ModContext;
struct RegeneratedList;

// A kind of content, marked by a file of that name inside a mod. The callbacks
// run with the context's opened-mods mutex held and must not call back into
// the context's locking operations.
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

// A hook point and its slot, as the loader hands them to regeneration.
using HookRegeneration = std::pair<HookDefinition, size_t>;

inline constexpr const char* thumbnail_dds_name = "thumb.dds";
inline constexpr const char* thumbnail_png_name = "thumb.png";
inline constexpr const char* mod_manifest_name = "mod.json";

class ModContext {
public:
    // Registers the content types "mod_syms.bin" (code, id 0) and "patch.bps"
    // (ROM patch, id 1) and the container "mvm" (every type, manifest required).
    // `settings_wait` is how the settings thread takes its messages (tests
    // replace the one-second quiet period); the thread starts with the first
    // save request.
    explicit ModContext(ModConfigWait settings_wait = default_mod_config_wait);
    // Stops the settings thread (writes still waiting in a batch are dropped).
    ~ModContext();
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
    bool is_content_runtime_toggleable(ModContentTypeId id) const;
    void set_mods_config_path(const std::filesystem::path& path);
    void set_mod_config_directory(const std::filesystem::path& path);

    // mod_scan.cpp: forgets the opened mods, then opens every mod of the folder
    // (sorted by name, so the first of two duplicates is the same every run) and
    // every mod held in memory whose id is not open yet. Each entry prints
    // "Opening mod %s" or "Skipping non-mod %s%s"; failures are returned, not
    // printed. Refused while mods are loaded: nothing changes, nothing returned.
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mod_folder);
    // Forgets every opened mod, its lookups, the order and the enabled sets.
    // Refused (false, one line printed) while mods are loaded: their handles own
    // live code.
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

    // mod_enablement.cpp. Applies "mods.json": mods it does not name come first
    // in opening order, then the named ones in its order; named mods are enabled
    // as it lists them, others by their manifest. Call without opened_mods_mutex_.
    void load_mods_config();
    // Unknown ids and, while a game runs, mods that cannot change then are left
    // alone (no save queued). Otherwise the mod's required dependencies follow
    // it into or out of the automatically enabled set, and with trigger_save a
    // write of "mods.json" is queued.
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save);
    // Moves the mod to `index` among the mods of the game (every mod for an
    // empty game id); an index past them puts it last of all.
    void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t index);
    bool is_mod_enabled(const std::string& mod_id) const;
    bool is_mod_auto_enabled(const std::string& mod_id) const;

    // mod_settings_storage.cpp. Stores the value when it fits the option and
    // queues a write of the mod's file (unless the option's type takes no
    // values). An index past the opened mods or an unknown id does nothing.
    void set_mod_config_value(size_t mod_index, const std::string& option_id, const ConfigValue& value);
    void set_mod_config_value(const std::string& mod_id, const std::string& option_id, const ConfigValue& value);
    // The stored value, else the option's default, else nothing.
    ConfigValue get_mod_config_value(size_t mod_index, const std::string& option_id) const;
    ConfigValue get_mod_config_value(const std::string& mod_id, const std::string& option_id) const;
    // The body of the settings thread: runs until the end message.
    void dirty_mod_configuration_thread_process();

    // mod_loading.cpp: loads every enabled mod of the game (its own and those
    // enabled because it needs them) from load_address upward; ram_used is what
    // they took. An empty list is success; after any failure nothing stays
    // patched or registered (unload_mods ran) and a later call may load again.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game, uint8_t* rdram, int32_t load_address,
                                               uint32_t& ram_used);
    // Undoes every jump written over game functions (also those of rebuilt
    // hooked functions, whose code is released afterwards), shims, event
    // callbacks and hooks; the ROM image a failed load patched is restored.
    void unload_mods();
    bool mods_loaded() const { return loaded_game_index_ != no_index; }
    // Replaces `errors` with the mod's dependency errors; a mod with
    // dependencies and its required dependencies stop being runtime toggleable.
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    // The version check and the content types' on-enabled callbacks.
    ModLoadError load_mod(ModHandle& mod, std::string& error_param);
    // The code content type's on-enabled callback: a loaded mod becomes a code mod.
    static void on_code_mod_enabled(ModContext& context, const ModHandle& mod);

    // mod_code_loading.cpp
    CodeModLoadError init_mod_code(uint8_t* rdram, const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
                                   ModHandle& mod, int32_t load_address, bool hooks_available, uint32_t& ram_used,
                                   std::string& error_param);
    CodeModLoadError load_mod_code(ModHandle& mod, uint32_t base_event_index, std::string& error_param);

    // mod_linking.cpp
    CodeModLoadError resolve_code_dependencies(
        ModHandle& mod, size_t mod_index,
        const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
        std::string& error_param);

    // hook_regeneration.cpp: rebuilds the hooked game functions (and port patch
    // functions) with their hook calls and sends their callers there.
    std::vector<ModLoadErrorDetails> regenerate_with_hooks(
        const std::vector<HookRegeneration>& sorted_unprocessed_hooks,
        const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
        const std::unordered_map<morvex_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
        std::span<const uint8_t> rom_view);

    // Queries by mod index (position among the opened mods). An index past the
    // opened mods gives the empty value.
    size_t num_opened_mods() const { return opened_mods_.size(); }
    // The opened mod at an index, or null.
    const ModHandle* opened_mod(size_t mod_index) const;
    std::string get_mod_display_name(size_t mod_index) const;
    std::string get_mod_id(size_t mod_index) const;
    Version get_mod_version(size_t mod_index) const;
    std::filesystem::path get_mod_path(size_t mod_index) const;
    // The dependency id and function name of one of the mod's imports.
    std::pair<std::string, std::string> get_mod_import_info(size_t mod_index, size_t import_index) const;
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
    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const;
    // In the user's order: every mod for an empty game id, else the game's mods;
    // an unknown game id lists none.
    std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) const;

    static constexpr size_t no_index = SIZE_MAX;

private:
    const ModHandle* find_mod(const std::string& mod_id) const;
    void rebuild_mod_order_lookup();
    bool refuse_while_loaded(const char* action) const;
    // The required dependencies reachable from the ids through opened mods.
    std::unordered_set<std::string> required_dependencies_of(const std::vector<std::string>& ids) const;
    void call_content_callbacks(const ModHandle& mod, bool enabled);
    void queue_settings(ModConfigQueueItem item);
    // load_mods' failure return: undoes the partial load.
    std::vector<ModLoadErrorDetails> fail_load(std::vector<ModLoadErrorDetails> errors);
    bool apply_rom_patch(const std::vector<size_t>& mods_to_load, std::vector<ModLoadErrorDetails>& errors);
    // Builds the rebuilt functions of one list and writes the jumps to them;
    // null when they do not translate or their calls do not resolve.
    std::unique_ptr<LiveRecompilerCodeHandle> apply_regenlist(RegeneratedList& list, std::span<const uint8_t> image);

    // Written at start-up before other callers exist.
    std::vector<ModContentType> content_types_;
    std::unordered_map<std::string, ModContainerType> container_types_; // ".ext" -> type
    std::unordered_map<std::string, size_t> mod_game_ids_;               // mod game id -> game index
    std::unordered_map<std::string, std::span<const uint8_t>> embedded_mod_bytes_;
    ModContentTypeId code_content_type_id_;
    ModContentTypeId rom_patch_content_type_id_;

    // Changed under opened_mods_mutex_ by callers holding the mod system's
    // lock; the settings thread reads them under opened_mods_mutex_ alone.
    mutable std::mutex opened_mods_mutex_;
    std::vector<ModHandle> opened_mods_; // a mod's index is its position
    std::unordered_map<std::string, size_t> opened_mods_by_id_;
    std::unordered_map<std::string, size_t> opened_mods_by_filename_;
    std::vector<size_t> opened_mods_order_; // mod indices in the user's order
    std::vector<size_t> mod_order_lookup_;  // mod index -> position in the order
    std::unordered_set<std::string> mod_ids_; // ids taken by this scan, failed mods included
    std::unordered_set<std::string> enabled_mods_;
    std::unordered_set<std::string> auto_enabled_mods_;
    // Set at start-up; the settings thread copies them for each batch.
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;

    // Guards the opened mods' stored option values.
    mutable std::mutex mod_config_storage_mutex_;

    // The settings thread and its queue: any thread pushes, the thread takes.
    ModConfigWait settings_wait_;
    ModConfigQueue mod_configuration_thread_queue_;
    std::once_flag settings_thread_started_;
    std::unique_ptr<std::thread> mod_configuration_thread_;

    // Load-time state, written by the loader on the game-start path (holding
    // the mod system's lock) before game threads run mod code.
    std::unordered_map<morvex_func_t*, PatchData> patched_functions_;        // mods' replacements
    std::unordered_map<morvex_func_t*, PatchData> regenerated_patches_;      // jumps to rebuilt functions
    std::unordered_map<std::string, size_t> loaded_mods_by_id_;
    std::vector<size_t> code_mods_;
    std::unique_ptr<LiveRecompilerCodeHandle> regenerated_game_code_;
    std::unique_ptr<LiveRecompilerCodeHandle> regenerated_patch_code_;
    std::unordered_map<HookDefinition, size_t, HookDefinitionHash> hook_slots_;
    std::vector<bool> processed_hook_slots_;
    std::vector<std::unique_ptr<N64Morvex::ShimFunction>> shim_functions_;
    // Content callbacks run by a load, undone when it fails.
    std::vector<size_t> enabled_by_load_;
    // The ROM image before a load applied a patch; put back when the load fails.
    std::optional<std::vector<uint8_t>> unpatched_rom_;
    size_t event_count_ = 0;
    size_t loaded_game_index_ = no_index;

    const ConfigSchema empty_schema_;
    const std::vector<char> empty_bytes_;
};

} // namespace morvex::mods
