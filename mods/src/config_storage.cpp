/*
 * Saves and loads a mod's option values as a JSON file keyed by option id, checked against the
 * mod's option schema in both directions. Saving converts each held value to its stored form
 * through stored_form, drops ids the schema lacks and values of the wrong kind, then wraps the
 * result with the mod id and version strings. Loading reads the file or its backup, requires a
 * matching mod id and a "storage" object, and converts each schema option's entry back through
 * stored_value, keeping only values that fit.
 */
#include "morvex_mods/config_storage.h"

#include <algorithm>

#include "json_file.h"
#include "morvex/game_registry.h"
#include "settings_json.h"

namespace morvex::mods {

using nlohmann::json;

namespace {

// The stored form of each type: an Enum choice by its text, a Number as any
// JSON number, a String as a string.
ConfigValue stored_value(const ConfigOption& option, const json& value) {
    // Every mismatch falls through to monostate, which the loader takes as "no value" and skips.
    switch (option.type) {
    case ConfigOptionType::Enum: {
        if (!value.is_string()) {
            break;
        }
        const std::vector<std::string>& choices = std::get<ConfigOptionEnum>(option.variant).options;
        auto found = std::find(choices.begin(), choices.end(), value.get_ref<const std::string&>());
        if (found != choices.end()) {
            // An Enum is held as an index into its choices: with choices {"low", "high"}, the text
            // "high" gives 1, and text no longer among the choices is dropped.
            return static_cast<uint32_t>(found - choices.begin());
        }
        break;
    }
    case ConfigOptionType::Number:
        if (value.is_number()) {
            return value.get<double>();
        }
        break;
    case ConfigOptionType::String:
        if (value.is_string()) {
            return value.get<std::string>();
        }
        break;
    case ConfigOptionType::None: break;
    }
    return std::monostate{};
}

// The stored form of a value of the option, or nothing when it does not fit.
std::optional<json> stored_form(const ConfigOption& option, const ConfigValue& value) {
    switch (option.type) {
    case ConfigOptionType::Enum: {
        const std::vector<std::string>& choices = std::get<ConfigOptionEnum>(option.variant).options;
        const uint32_t* choice = std::get_if<uint32_t>(&value);
        // An index past the end, such as 2 with two choices, gives nothing, so the option is left
        // out of the file rather than written as a bad choice.
        if (choice != nullptr && *choice < choices.size()) {
            return json(choices[*choice]);
        }
        return std::nullopt;
    }
    case ConfigOptionType::Number:
        if (const double* number = std::get_if<double>(&value)) {
            return json(*number);
        }
        return std::nullopt;
    case ConfigOptionType::String:
        if (const std::string* text = std::get_if<std::string>(&value)) {
            return json(*text);
        }
        return std::nullopt;
    case ConfigOptionType::None: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

bool save_mod_config_storage(const std::filesystem::path& path, const std::string& mod_id, const Version& version,
                             const ConfigStorage& storage, const ConfigSchema& schema) {
    json stored = json::object();
    for (const auto& [option_id, value] : storage.value_map) {
        auto option = schema.options_by_id.find(option_id);
        // Values whose id the schema no longer has are not saved.
        if (option == schema.options_by_id.end()) {
            continue;
        }
        if (std::optional<json> form = stored_form(schema.options[option->second], value)) {
            stored[option_id] = std::move(*form);
        }
    }
    json file = json::object();
    file["mod_id"] = mod_id;
    file["mod_version"] = version.to_string();
    file["morvex_version"] = get_project_version().to_string();
    // An empty map is written as null, and reading such a file back returns false because
    // "storage" is not an object.
    file["storage"] = stored.empty() ? json(nullptr) : std::move(stored);
    return write_settings_json(path, file);
}

bool parse_mod_config_storage(const std::filesystem::path& path, const std::string& expected_mod_id,
                              ConfigStorage& storage, const ConfigSchema& schema) {
    // A file that parsed is final: its backup is not consulted for a wrong id or
    // a missing "storage".
    std::optional<json> file = read_json_file_with_backup(path);
    if (!file || !file->is_object()) {
        return false;
    }
    auto mod_id = file->find("mod_id");
    if (mod_id == file->end() || !mod_id->is_string() || mod_id->get_ref<const std::string&>() != expected_mod_id) {
        return false;
    }
    auto stored = file->find("storage");
    if (stored == file->end() || !stored->is_object()) {
        return false;
    }
    // The walk follows the schema, not the file, so unknown keys in the file are ignored and
    // entries of value_map absent from the file keep what they held.
    for (const ConfigOption& option : schema.options) {
        auto value = stored->find(option.id);
        if (value == stored->end()) {
            continue;
        }
        ConfigValue fitted = stored_value(option, *value);
        if (!std::holds_alternative<std::monostate>(fitted)) {
            storage.value_map[option.id] = std::move(fitted);
        }
    }
    return true;
}

} // namespace morvex::mods
