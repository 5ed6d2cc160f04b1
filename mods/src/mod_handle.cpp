/*
 * Holds one opened mod: its manifest, config storage, thumbnail, game indices, content types, its
 * own recompiler context and any native libraries it loads. populate_exports and populate_events
 * fill the name tables from the recompiler context. Lookups through those tables succeed only once
 * code_handle is set. Native libraries add exports of their own, which get_export_function
 * consults after the recompiled ones.
 */
#include "morvex_mods/mod_handle.h"

#include "morvex_mods/mod_context.h"

namespace morvex::mods {

// Any content type that the context does not report as runtime toggleable clears
// runtime_toggleable, including an unregistered id. A single such type makes the whole mod
// non-toggleable.
ModHandle::ModHandle(const ModContext& context, ModManifest&& manifest, ConfigStorage&& config_storage,
                     std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
                     std::vector<char>&& thumbnail)
    : manifest(std::move(manifest)), config_storage(std::move(config_storage)),
      recompiler_context(std::make_unique<N64Morvex::Context>()), content_types(std::move(content_types)),
      thumbnail(std::move(thumbnail)), game_indices(std::move(game_indices)) {
    for (ModContentTypeId id : this->content_types) {
        runtime_toggleable = runtime_toggleable && context.is_content_runtime_toggleable(id);
    }
}

void ModHandle::populate_exports() {
    const N64Morvex::Context& context = *recompiler_context;
    // Function indices past the function list are skipped, and when two exports share a name the
    // first one is kept.
    for (size_t function_index : context.exported_funcs) {
        if (function_index < context.functions.size()) {
            exports_by_name.try_emplace(context.functions[function_index].name, function_index);
        }
    }
}

// Maps each event name to the mod's local event number; get_global_event_index adds the base
// later.
void ModHandle::populate_events() {
    const N64Morvex::Context& context = *recompiler_context;
    for (size_t i = 0; i < context.event_symbols.size(); i++) {
        events_by_name.try_emplace(context.event_symbols[i].name, i);
    }
}

// Recompiled exports win over native exports of the same name, but only once code_handle exists;
// before that, only native exports can be found.
bool ModHandle::get_export_function(const std::string& name, GenericFunction& out) const {
    if (auto found = exports_by_name.find(name); found != exports_by_name.end() && code_handle != nullptr) {
        out = code_handle->get_function_handle(found->second);
        return true;
    }
    if (auto found = native_library_exports.find(name); found != native_library_exports.end()) {
        out = found->second;
        return true;
    }
    return false;
}

// Local event 2 with a base of 10 gives global index 12. The lookup fails before code_handle is
// set.
bool ModHandle::get_global_event_index(const std::string& name, size_t& out) const {
    auto found = events_by_name.find(name);
    if (found == events_by_name.end() || code_handle == nullptr) {
        return false;
    }
    out = found->second + code_handle->get_base_event_index();
    return true;
}

std::string native_library_file_name(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
        return {};
    }
    return name + ".so";
}

CodeModLoadError ModHandle::load_native_library(const NativeLibraryManifest& library, std::string& error_param) {
    const std::string file_name = native_library_file_name(library.name);
    // Only a bare name inside the mod's own folder is opened: anything else
    // could make dlopen search the system's library folders or leave the folder.
    // A mod held in memory has no folder.
    if (file_name.empty() || manifest.mod_root_path.empty()) {
        error_param = library.name + ".so";
        return CodeModLoadError::LibraryLoadFailed;
    }
    std::error_code error;
    // The library is looked up in the folder containing mod_root_path. A failure either to resolve
    // that folder or to open the library reports LibraryLoadFailed with the file name.
    const std::filesystem::path folder = std::filesystem::absolute(manifest.mod_root_path, error).parent_path();
    const DynamicLibrary& opened =
        *native_libraries.emplace_back(std::make_unique<DynamicLibrary>(folder / file_name));
    if (error || !opened.good()) {
        error_param = file_name;
        return CodeModLoadError::LibraryLoadFailed;
    }
    if (opened.get_api_version() == -1) {
        error_param = file_name;
        return CodeModLoadError::MissingApiVersion;
    }
    // Only API version 1 is accepted. Any other value is reported as "file:version", for example
    // "foo.so:2".
    if (opened.get_api_version() != 1) {
        error_param = file_name + ":" + std::to_string(opened.get_api_version());
        return CodeModLoadError::UnsupportedApiVersion;
    }
    // The exports of every library of the mod stay available; a name exported
    // twice is an error whichever library holds it.
    for (const std::string& name : library.exports) {
        // Exports added before a failure stay in native_library_exports.
        if (native_library_exports.contains(name)) {
            error_param = name;
            return CodeModLoadError::DuplicateExports;
        }
        void* symbol = opened.get_symbol(name.c_str());
        if (symbol == nullptr) {
            error_param = library.name + ":" + name;
            return CodeModLoadError::NativeExportMissing;
        }
        native_library_exports.emplace(name, reinterpret_cast<morvex_func_t*>(symbol));
    }
    return CodeModLoadError::Good;
}

ModDetails ModHandle::get_details() const {
    return ModDetails{manifest.mod_id,          manifest.display_name, manifest.description,
                      manifest.short_description, manifest.version,     manifest.authors,
                      manifest.dependencies,     runtime_toggleable,    manifest.enabled_by_default};
}

} // namespace morvex::mods
