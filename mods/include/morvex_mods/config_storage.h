#pragma once
// The option values a user gave a mod, kept across runs in the mod
// configuration folder as "<mod id>.json". Only values that still fit the mod's
// current schema are kept; an option without a value reads as its default.

#include <filesystem>
#include <string>
#include <unordered_map>

#include "morvex/version.h"
#include "morvex_mods/config_schema.h"

namespace morvex::mods {

struct ConfigStorage {
    // Only ids of options of the schema, each with its type's alternative.
    std::unordered_map<std::string, ConfigValue> value_map;
};

// Reads a mod's stored values. The file (else its backup, by the mod system's
// one rule for its files) must be a JSON object whose "mod_id" is exactly
// expected_mod_id and whose "storage" is an object; false otherwise, with the
// storage untouched. Values that do not fit their option are dropped.
bool parse_mod_config_storage(const std::filesystem::path& path, const std::string& expected_mod_id,
                              ConfigStorage& storage, const ConfigSchema& schema);

// Writes a mod's stored values with its id, its version and the program's
// version ("mod_id", "mod_version", "morvex_version", "storage"). Only values of
// options the schema has are written, each in its type's stored form (an Enum
// by its choice's text); "storage" is null when none is. Through the backup
// writer; false when the file could not be written whole.
bool save_mod_config_storage(const std::filesystem::path& path, const std::string& mod_id, const Version& version,
                             const ConfigStorage& storage, const ConfigSchema& schema);

} // namespace morvex::mods
