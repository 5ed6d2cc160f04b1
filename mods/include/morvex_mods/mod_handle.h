#pragma once
// One opened mod: its manifest, stored option values, kinds of content and
// thumbnail and, once its code was loaded at game start, the code itself and
// the tables through which other mods find its exported functions and events.
// Handles are read and changed only by a caller holding the mod system's lock.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Morvex/context.h"
#include "morvex/version.h"
#include "morvex_mods/config_storage.h"
#include "morvex_mods/manifest.h"
#include "morvex_mods/mod_code.h"

namespace morvex::mods {

class ModContext;

struct ModContentTypeId {
    size_t value = 0; // position in the context's content types
    bool operator==(const ModContentTypeId&) const = default;
};

// A mod as the menus list it.
struct ModDetails {
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    Version version;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies;
    bool runtime_toggleable = false;
    bool enabled_by_default = false;
};

class ModHandle {
public:
    // Runtime toggleable is worked out from the context's content types.
    ModHandle(const ModContext& context, ModManifest&& manifest, ConfigStorage&& config_storage,
              std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
              std::vector<char>&& thumbnail);
    ModHandle(ModHandle&&) = default;
    ModHandle& operator=(ModHandle&&) = default;

    size_t num_exports() const { return recompiler_context->exported_funcs.size(); }
    size_t num_events() const { return recompiler_context->event_symbols.size(); }
    // Name tables from the recompiler context; a repeated name keeps its first entry.
    void populate_exports();
    void populate_events();
    // A function of the mod's code first, then of its native libraries.
    bool get_export_function(const std::string& name, GenericFunction& out) const;
    bool get_global_event_index(const std::string& name, size_t& out) const;
    // Opens "<name>.so" beside the mod and takes the entry's exports from it.
    CodeModLoadError load_native_library(const NativeLibraryManifest& library, std::string& error_param);
    ModDetails get_details() const;

    ModManifest manifest;
    ConfigStorage config_storage; // guarded by the context's option-values mutex
    std::unique_ptr<ModCodeHandle> code_handle; // empty until the code is loaded
    std::unique_ptr<N64Morvex::Context> recompiler_context;
    std::vector<uint32_t> section_load_addresses; // RDRAM address of each code section
    std::vector<ModContentTypeId> content_types;
    std::vector<char> thumbnail; // "thumb.dds" or "thumb.png" as read, not decoded
    std::unordered_map<std::string, size_t> exports_by_name; // -> function index
    std::unordered_map<std::string, morvex_func_t*> native_library_exports;
    std::unordered_map<std::string, size_t> events_by_name; // -> the mod's own event index
    std::vector<std::unique_ptr<DynamicLibrary>> native_libraries; // load order; closed with the handle
    std::vector<size_t> game_indices;
    // Every content type may be switched while a game runs; cleared by the
    // loader for mods that take part in dependencies.
    bool runtime_toggleable = true;
};

// The file a native library entry names: "<name>.so". Empty for a name that is
// not one bare file name (empty, ".", "..", a separator or a NUL in it).
std::string native_library_file_name(const std::string& name);

} // namespace morvex::mods
