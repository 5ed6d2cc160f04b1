/*
 * Reads one option entry of a manifest's config schema from JSON and appends it to the manifest's
 * schema. The entry is checked key by key: the required "id", "name" and "type" strings, an
 * optional "description", then the keys of the chosen type. The first bad key ends parsing; its
 * name goes into error_param, its ModOpenError is returned, and the schema is left unchanged.
 * default_config_value gives an option's starting value from the default it was parsed with.
 */
#include "config_schema_json.h"

#include <algorithm>

namespace morvex::mods {

using nlohmann::json;

// The accepted type names, matched exactly; any other string is reported as WrongSchemaFieldType.
const std::unordered_map<std::string, ConfigOptionType> config_option_map = {
    {"Enum", ConfigOptionType::Enum},
    {"Number", ConfigOptionType::Number},
    {"String", ConfigOptionType::String},
};

// An option of type None, or one of no listed type, has no starting value and yields monostate.
ConfigValue default_config_value(const ConfigOption& option) {
    switch (option.type) {
    case ConfigOptionType::Enum: return std::get<ConfigOptionEnum>(option.variant).default_value;
    case ConfigOptionType::Number: return std::get<ConfigOptionNumber>(option.variant).default_value;
    case ConfigOptionType::String: return std::get<ConfigOptionString>(option.variant).default_value;
    case ConfigOptionType::None: break;
    }
    return std::monostate{};
}

// On false, out keeps what it held, so a non-string never clears an earlier value.
bool get_to(const json& value, std::string& out) {
    if (!value.is_string()) {
        return false;
    }
    out = value.get<std::string>();
    return true;
}

// All or nothing: a non-array leaves out untouched, while a non-string element clears it, so ["a",
// 1] returns false with out empty.
bool get_to_vec(const json& value, std::vector<std::string>& out) {
    if (!value.is_array()) {
        return false;
    }
    out.clear();
    for (const json& element : value) {
        if (!element.is_string()) {
            out.clear();
            return false;
        }
        out.push_back(element.get<std::string>());
    }
    return true;
}

namespace {

// The outcome of reading one key of an option entry.
enum class Read { Absent, Read, WrongType };

// Null both for a missing key and for an entry that is not an object. A non-object entry therefore
// reads every key as Absent and first fails with MissingSchemaField "id".
const json* member(const json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

Read read_string(const json& object, const char* key, std::string& out) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return Read::Absent;
    }
    return get_to(*value, out) ? Read::Read : Read::WrongType;
}

Read read_number(const json& object, const char* key, double& out) {
    const json* value = member(object, key);
    if (value == nullptr) {
        return Read::Absent;
    }
    if (!value->is_number()) {
        return Read::WrongType;
    }
    out = value->get<double>();
    return Read::Read;
}

// Lets each failure site record the offending key and return its error in one statement.
ModOpenError fail(ModOpenError error, const char* key, std::string& error_param) {
    error_param = key;
    return error;
}

// "options" is read before "default" so that the default text can be looked up by position. For
// example, options ["Low","High"] with default "High" gives default_value 1. A default not in the
// list, or any default when "options" is absent, is InvalidSchemaDefault. Without "default", the
// struct's own default index stays.
ModOpenError parse_enum(const json& entry, ConfigOptionEnum& out, std::string& error_param) {
    if (const json* choices = member(entry, "options"); choices != nullptr && !get_to_vec(*choices, out.options)) {
        return fail(ModOpenError::WrongSchemaFieldType, "options", error_param);
    }
    std::string default_text;
    Read read = read_string(entry, "default", default_text);
    if (read == Read::WrongType) {
        return fail(ModOpenError::WrongSchemaFieldType, "default", error_param);
    }
    if (read == Read::Read) {
        auto found = std::find(out.options.begin(), out.options.end(), default_text);
        if (found == out.options.end()) {
            return fail(ModOpenError::InvalidSchemaDefault, "default", error_param);
        }
        out.default_value = static_cast<uint32_t>(found - out.options.begin());
    }
    return ModOpenError::Good;
}

// min, max, step and default are each overwritten only when present as JSON numbers, and integers
// are converted to double. Absent keys keep ConfigOptionNumber's own values.
ModOpenError parse_number(const json& entry, ConfigOptionNumber& out, std::string& error_param) {
    const std::pair<const char*, double*> bounds[] = {{"min", &out.min}, {"max", &out.max}, {"step", &out.step}};
    for (const auto& [key, field] : bounds) {
        if (read_number(entry, key, *field) == Read::WrongType) {
            return fail(ModOpenError::WrongSchemaFieldType, key, error_param);
        }
    }
    if (const json* precision = member(entry, "precision")) {
        if (!precision->is_number_integer()) {
            return fail(ModOpenError::WrongSchemaFieldType, "precision", error_param);
        }
        // Its low 32 bits, whichever sign the JSON number had.
        out.precision = static_cast<int32_t>(precision->is_number_unsigned()
                                                 ? static_cast<uint32_t>(precision->get<uint64_t>())
                                                 : static_cast<uint32_t>(precision->get<int64_t>()));
    }
    if (const json* percent = member(entry, "percent")) {
        if (!percent->is_boolean()) {
            return fail(ModOpenError::WrongSchemaFieldType, "percent", error_param);
        }
        out.percent = percent->get<bool>();
    }
    if (read_number(entry, "default", out.default_value) == Read::WrongType) {
        return fail(ModOpenError::WrongSchemaFieldType, "default", error_param);
    }
    return ModOpenError::Good;
}

} // namespace

// "id" and "name" must be present strings: a missing one gives MissingSchemaField, any other JSON
// type gives WrongSchemaFieldType.
ModOpenError parse_manifest_config_schema_option(const json& entry, ModManifest& manifest, std::string& error_param) {
    ConfigOption option;
    const std::pair<const char*, std::string*> required[] = {{"id", &option.id}, {"name", &option.name}};
    for (const auto& [key, field] : required) {
        Read read = read_string(entry, key, *field);
        if (read != Read::Read) {
            return fail(read == Read::Absent ? ModOpenError::MissingSchemaField : ModOpenError::WrongSchemaFieldType,
                        key, error_param);
        }
    }
    if (read_string(entry, "description", option.description) == Read::WrongType) {
        return fail(ModOpenError::WrongSchemaFieldType, "description", error_param);
    }

    std::string type_name;
    Read read = read_string(entry, "type", type_name);
    if (read == Read::Absent) {
        return fail(ModOpenError::MissingSchemaField, "type", error_param);
    }
    auto type = config_option_map.find(type_name);
    // A "type" that is present but not a string, or a string not in config_option_map, both give
    // WrongSchemaFieldType, unlike a missing type.
    if (read == Read::WrongType || type == config_option_map.end()) {
        return fail(ModOpenError::WrongSchemaFieldType, "type", error_param);
    }
    option.type = type->second;

    ModOpenError result = ModOpenError::Good;
    switch (option.type) {
    case ConfigOptionType::Enum: {
        ConfigOptionEnum choices;
        result = parse_enum(entry, choices, error_param);
        option.variant = std::move(choices);
        break;
    }
    case ConfigOptionType::Number: {
        ConfigOptionNumber number;
        result = parse_number(entry, number, error_param);
        option.variant = number;
        break;
    }
    case ConfigOptionType::String: {
        ConfigOptionString text;
        if (read_string(entry, "default", text.default_value) == Read::WrongType) {
            result = fail(ModOpenError::WrongSchemaFieldType, "default", error_param);
        }
        option.variant = std::move(text);
        break;
    }
    // config_option_map has no entry for None, so parsing never reaches this case.
    case ConfigOptionType::None: break;
    }
    // The variant was already assigned, but a failed option is dropped here and never reaches the
    // schema.
    if (result != ModOpenError::Good) {
        return result;
    }

    ConfigSchema& schema = manifest.config_schema;
    // The index is taken before push_back, so it is the new option's position. try_emplace keeps
    // the first index for a repeated id, so a second "speed" option is still appended but lookups
    // by id find the first.
    schema.options_by_id.try_emplace(option.id, schema.options.size());
    schema.options.push_back(std::move(option));
    return ModOpenError::Good;
}

} // namespace morvex::mods
