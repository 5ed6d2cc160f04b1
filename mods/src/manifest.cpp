/*
 * Turns a mod's manifest bytes into a ModManifest and reports the first problem as an error code
 * plus a parameter naming the key, text or value at fault. The text goes through the depth-limited
 * JSON parser and must be an object. It is then read field by field through FieldReader, which
 * holds the parsed object and a reference to the caller's error parameter. Fields are read in a
 * fixed order and reading stops at the first failure, so the manifest may be left partly filled.
 */
#include "morvex_mods/manifest.h"

#include "config_schema_json.h"
#include "json_file.h"

namespace morvex::mods {

using nlohmann::json;

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The readers below look a key up in the manifest's top-level object and write
// straight into a field; each failure names the key.
class FieldReader {
public:
    FieldReader(const json& manifest, std::string& error_param) : manifest_(manifest), error_param_(error_param) {}

    // String fields go through get_to. An absent optional key sets the fallback, which is an empty
    // string by default.
    ModOpenError try_get(const char* key, bool required, std::string& out, const std::string& fallback = {}) {
        return read(key, required, [&](const json& value) { return get_to(value, out); }, [&] { out = fallback; });
    }

    ModOpenError try_get(const char* key, bool required, bool& out, bool fallback) {
        return read(
            key, required,
            [&](const json& value) {
                // Only a JSON true or false is accepted; 0 or "true" counts as the wrong type and
                // is not converted.
                if (!value.is_boolean()) {
                    return false;
                }
                out = value.get<bool>();
                return true;
            },
            [&] { out = fallback; });
    }

    // An absent optional list leaves the field as it is.
    ModOpenError try_get_vec(const char* key, bool required, std::vector<std::string>& out) {
        return read(key, required, [&](const json& value) { return get_to_vec(value, out); }, [] {});
    }

    ModOpenError try_get_version(const char* key, ModOpenError invalid, Version& out) {
        std::string text;
        if (ModOpenError error = try_get(key, true, text); error != ModOpenError::Good) {
            return error;
        }
        // The key must first hold a string. If Version::from_string rejects it, the error
        // parameter is the text itself rather than the key, and the error is the one the caller
        // chose.
        if (!Version::from_string(text, out)) {
            error_param_ = text;
            return invalid;
        }
        return ModOpenError::Good;
    }

    const json* find(const char* key) const {
        auto found = manifest_.find(key);
        return found == manifest_.end() ? nullptr : &*found;
    }

    ModOpenError fail(ModOpenError error, const std::string& param) {
        error_param_ = param;
        return error;
    }

private:
    template <typename Take, typename Default>
    ModOpenError read(const char* key, bool required, Take take, Default use_default) {
        // A missing key and a wrong value are told apart. A missing required key gives
        // MissingManifestField and a value the taker rejects gives WrongManifestFieldType; both
        // name the key.
        const json* value = find(key);
        if (value == nullptr) {
            if (required) {
                return fail(ModOpenError::MissingManifestField, key);
            }
            use_default();
            return ModOpenError::Good;
        }
        return take(*value) ? ModOpenError::Good : fail(ModOpenError::WrongManifestFieldType, key);
    }

    const json& manifest_;
    std::string& error_param_;
};

bool is_valid_dependency_id(const std::string& id) { return id == "*" || id == "." || is_valid_mod_id(id); }

// "id" or "id:version".
bool parse_dependency(const std::string& text, Dependency& out) {
    // With no colon, npos makes substr take the whole text and the version stays zero_version.
    // "a:1.2.3" splits into id "a" and version text "1.2.3". Only the first colon splits, so any
    // later colon goes to the version parser.
    size_t colon = text.find(':');
    out.mod_id = text.substr(0, colon);
    if (!is_valid_dependency_id(out.mod_id)) {
        return false;
    }
    out.version = zero_version;
    return colon == std::string::npos || Version::from_string(text.substr(colon + 1), out.version);
}

ModOpenError read_dependencies(FieldReader& reader, const char* key, bool optional, ModManifest& manifest) {
    std::vector<std::string> texts;
    if (ModOpenError error = reader.try_get_vec(key, false, texts); error != ModOpenError::Good) {
        return error;
    }
    for (const std::string& text : texts) {
        Dependency dependency;
        if (!parse_dependency(text, dependency)) {
            return reader.fail(ModOpenError::InvalidDependency, text);
        }
        dependency.optional = optional;
        // try_emplace keeps the index of the first dependency with a given id. A duplicate is
        // still added to the list, but the lookup map points at the earlier entry.
        manifest.dependencies_by_id.try_emplace(dependency.mod_id, manifest.dependencies.size());
        manifest.dependencies.push_back(std::move(dependency));
    }
    return ModOpenError::Good;
}

ModOpenError read_native_libraries(FieldReader& reader, ModManifest& manifest) {
    const json* libraries = reader.find("native_libraries");
    if (libraries == nullptr) {
        return ModOpenError::Good;
    }
    if (!libraries->is_object()) {
        return reader.fail(ModOpenError::WrongManifestFieldType, "native_libraries");
    }
    // Members come in byte-wise key order (the JSON object map's order).
    for (const auto& [name, exports] : libraries->items()) {
        // Each member becomes one library entry named by its key, and its exports must pass
        // get_to_vec.
        NativeLibraryManifest& library = manifest.native_libraries.emplace_back();
        library.name = name;
        if (!get_to_vec(exports, library.exports)) {
            return reader.fail(ModOpenError::WrongManifestFieldType, "native_libraries");
        }
    }
    return ModOpenError::Good;
}

ModOpenError read_config_schema(FieldReader& reader, ModManifest& manifest, std::string& error_param) {
    const json* schema = reader.find("config_schema");
    if (schema == nullptr) {
        return ModOpenError::Good;
    }
    if (!schema->is_object()) {
        return reader.fail(ModOpenError::WrongManifestFieldType, "config_schema");
    }
    // Inside config_schema the options key is required and must be an array. Options are parsed in
    // order and the first failing one ends the read.
    auto options = schema->find("options");
    if (options == schema->end()) {
        return reader.fail(ModOpenError::MissingSchemaField, "options");
    }
    if (!options->is_array()) {
        return reader.fail(ModOpenError::WrongManifestFieldType, "options");
    }
    for (const json& entry : *options) {
        if (ModOpenError error = parse_manifest_config_schema_option(entry, manifest, error_param);
            error != ModOpenError::Good) {
            return error;
        }
    }
    return ModOpenError::Good;
}

} // namespace

bool is_valid_mod_id(const std::string& id) {
    // The first character must be an ASCII letter or underscore, and the rest letters, digits or
    // underscores. "_mod2" passes; "2mod", "my-mod" and the empty string fail.
    if (id.empty() || !(is_ascii_letter(id[0]) || id[0] == '_')) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) || c == '_'; });
}

ModOpenError parse_manifest(ModManifest& manifest, const std::vector<char>& manifest_data, std::string& error_param) {
    std::optional<json> parsed = parse_json_text(manifest_data);
    if (!parsed) {
        return ModOpenError::ManifestParseFailed;
    }
    // A valid JSON value that is not an object, such as an array, is a schema error rather than a
    // parse error.
    if (!parsed->is_object()) {
        return ModOpenError::InvalidManifestSchema;
    }
    FieldReader reader(*parsed, error_param);
    std::string game_id;
    ModOpenError error = reader.try_get("game_id", true, game_id);
    if (error != ModOpenError::Good) {
        return error;
    }
    // The single game id is appended, so the list grows with each parse into the same manifest.
    manifest.mod_game_ids.push_back(std::move(game_id));

    // Each step runs only while every step before it succeeded.
    auto steps = {
        +[](FieldReader& r, ModManifest& m, std::string&) { return r.try_get("id", true, m.mod_id); },
        // The id names files, so it must be an identifier.
        +[](FieldReader& r, ModManifest& m, std::string&) {
            return is_valid_mod_id(m.mod_id) ? ModOpenError::Good : r.fail(ModOpenError::InvalidManifestSchema, "id");
        },
        +[](FieldReader& r, ModManifest& m, std::string&) { return r.try_get("display_name", true, m.display_name); },
        +[](FieldReader& r, ModManifest& m, std::string&) { return r.try_get("description", false, m.description); },
        +[](FieldReader& r, ModManifest& m, std::string&) {
            return r.try_get("short_description", false, m.short_description);
        },
        +[](FieldReader& r, ModManifest& m, std::string&) {
            return r.try_get_version("version", ModOpenError::InvalidVersion, m.version);
        },
        +[](FieldReader& r, ModManifest& m, std::string&) { return r.try_get_vec("authors", true, m.authors); },
        +[](FieldReader& r, ModManifest& m, std::string&) {
            return r.try_get_version("minimum_morvex_version", ModOpenError::InvalidMinimumVersion,
                                     m.minimum_morvex_version);
        },
        +[](FieldReader& r, ModManifest& m, std::string&) {
            // An absent enabled_by_default means enabled.
            return r.try_get("enabled_by_default", false, m.enabled_by_default, true);
        },
        +[](FieldReader& r, ModManifest& m, std::string&) { return read_dependencies(r, "dependencies", false, m); },
        +[](FieldReader& r, ModManifest& m, std::string&) {
            return read_dependencies(r, "optional_dependencies", true, m);
        },
        +[](FieldReader& r, ModManifest& m, std::string&) { return read_native_libraries(r, m); },
        +[](FieldReader& r, ModManifest& m, std::string& param) { return read_config_schema(r, m, param); },
    };
    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list has one element type. The third argument reaches only read_config_schema, which passes
    // it to the option parser.
    for (auto step : steps) {
        if (error = step(reader, manifest, error_param); error != ModOpenError::Good) {
            return error;
        }
    }
    return ModOpenError::Good;
}

} // namespace morvex::mods
