#pragma once
// What a mod says about itself in its "mod.json", checked field by field. The
// first problem is reported as an error with a parameter (the offending key or
// text); nothing is printed where it is found.

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "morvex/version.h"
#include "morvex_mods/config_schema.h"
#include "morvex_mods/mod_errors.h"
#include "morvex_mods/mod_files.h"

namespace morvex::mods {

inline const Version zero_version{0, 0, 0, {}};

struct Dependency {
    std::string mod_id;
    Version version = zero_version; // the lowest version accepted
    bool optional = false;
};

struct NativeLibraryManifest {
    std::string name;                 // as written in the manifest
    std::vector<std::string> exports; // functions the mod imports from it
};

struct ModManifest {
    std::filesystem::path mod_root_path; // the mod's file or folder; empty for a mod in memory
    std::vector<std::string> mod_game_ids;
    std::string mod_id;
    std::string display_name;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<Dependency> dependencies; // required ones first, then optional ones
    std::unordered_map<std::string, size_t> dependencies_by_id; // first entry of an id wins
    ConfigSchema config_schema;
    Version minimum_morvex_version = zero_version;
    Version version = zero_version;
    bool enabled_by_default = true;
    std::vector<NativeLibraryManifest> native_libraries;
    std::unique_ptr<ModFileHandle> file_handle;

    ModManifest() = default;
    ModManifest(ModManifest&&) = default;
    ModManifest& operator=(ModManifest&&) = default;
    ModManifest(const ModManifest&) = delete;
    ModManifest& operator=(const ModManifest&) = delete;
};

// A mod id names files (its stored options, its save folder), so it is an
// identifier: [A-Za-z_][A-Za-z0-9_]*.
bool is_valid_mod_id(const std::string& id);

// Parses "mod.json" into the manifest. On Good every field above except the
// path and the handle is set; otherwise the fields read before the failure are
// set and error_param names the failure (left unchanged when the text is not
// JSON or not an object). Keys are checked in the manifest's fixed order.
ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& manifest_data, std::string& error_param);

} // namespace morvex::mods
