#pragma once
// The JSON side of option schemas, shared by the manifest parser and the
// readers of the mod system's files.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "morvex_mods/manifest.h"

namespace morvex::mods {

// True and copies the text when the value is a JSON string.
bool get_to(const nlohmann::json& value, std::string& out);
// The value must be an array of strings: out is cleared and filled; an element
// that is not a string empties out again and gives false.
bool get_to_vec(const nlohmann::json& value, std::vector<std::string>& out);

// Parses one element of "options" and, on Good, appends it to the manifest's schema.
ModOpenError parse_manifest_config_schema_option(const nlohmann::json& entry, ModManifest& manifest,
                                                 std::string& error_param);

} // namespace morvex::mods
