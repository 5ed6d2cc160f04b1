/*
 * Converts replacement database records to and from JSON through the nlohmann hooks, with each
 * database-level converter calling the ones for its configuration, textures, filters and extra
 * files. Writing always stamps the current configuration version. Reading fills every missing key
 * with a default, rebuilds the database's hash maps, and then raises the version to the current
 * one.
 */
#include "vesk_textures/vesk_replacement_database.h"

#include "vesk_textures/vesk_filesystem.h"

namespace Vesk {

// Optional keys read through value() with their defaults; a key present with
// the wrong type, or a record that is not an object, throws the library's
// type error, which the pack loader reports.

void to_json(nlohmann::json& j, const ReplacementConfiguration& configuration) {
    j["autoPath"] = configuration.autoPath;
    j["defaultOperation"] = configuration.defaultOperation;
    j["defaultShift"] = configuration.defaultShift;
    // The current version is written, not the stored one, so a saved file declares the layout that
    // this code writes.
    j["configurationVersion"] = ReplacementConfiguration::CurrentVersion;
    j["hashVersion"] = configuration.hashVersion;
}

void from_json(const nlohmann::json& j, ReplacementConfiguration& configuration) {
    // The version is read first because the shift default below depends on it; a file without the
    // key counts as version 1.
    configuration.configurationVersion = j.value("configurationVersion", 1u);
    configuration.autoPath = j.value("autoPath", ReplacementAutoPath::Vesk);
    configuration.defaultOperation = j.value("defaultOperation", ReplacementOperation::Stream);
    // Files before version 3 had no shift, which meant none.
    ReplacementShift shiftDefault =
        configuration.configurationVersion > 2 ? ReplacementShift::Half : ReplacementShift::None;
    // For example, a version 2 file with no defaultShift gets None, while a version 3 file gets
    // Half.
    configuration.defaultShift = j.value("defaultShift", shiftDefault);
    configuration.hashVersion = j.value("hashVersion", 1u);
}

void to_json(nlohmann::json& j, const ReplacementHashes& hashes) {
    j["vesk"] = hashes.vesk;
    j["rice"] = hashes.rice;
}

void from_json(const nlohmann::json& j, ReplacementHashes& hashes) {
    // The old "veskv1" key is read first and "vesk" then overrides it when present, so a file
    // holding only the old key keeps its value; to_json writes only "vesk".
    hashes.vesk = j.value("veskv1", std::string());
    hashes.vesk = j.value("vesk", hashes.vesk);
    hashes.rice = j.value("rice", std::string());
}

void to_json(nlohmann::json& j, const ReplacementTexture& texture) {
    j["path"] = texture.path;
    j["hashes"] = texture.hashes;
    // Auto is left out on write and restored as the default on read, so a round trip keeps it.
    if (texture.operation != ReplacementOperation::Auto) {
        j["operation"] = texture.operation;
    }
    if (texture.shift != ReplacementShift::Auto) {
        j["shift"] = texture.shift;
    }
}

void from_json(const nlohmann::json& j, ReplacementTexture& texture) {
    texture.path = j.value("path", std::string());
    texture.hashes = j.value("hashes", ReplacementHashes());
    texture.operation = j.value("operation", ReplacementOperation::Auto);
    texture.shift = j.value("shift", ReplacementShift::Auto);
}

void to_json(nlohmann::json& j, const ReplacementOperationFilter& filter) {
    j["wildcard"] = filter.wildcard;
    j["operation"] = filter.operation;
}

void from_json(const nlohmann::json& j, ReplacementOperationFilter& filter) {
    // Wildcards become forward-slashed on read; to_json writes them back as stored.
    filter.wildcard = toForwardSlashes(j.value("wildcard", std::string()));
    filter.operation = j.value("operation", ReplacementOperation::Stream);
}

void to_json(nlohmann::json& j, const ReplacementShiftFilter& filter) {
    j["wildcard"] = filter.wildcard;
    j["shift"] = filter.shift;
}

void from_json(const nlohmann::json& j, ReplacementShiftFilter& filter) {
    filter.wildcard = toForwardSlashes(j.value("wildcard", std::string()));
    filter.shift = j.value("shift", ReplacementShift::Half);
}

void to_json(nlohmann::json& j, const ReplacementDatabase& database) {
    j["configuration"] = database.configuration;
    j["textures"] = database.textures;
    j["operationFilters"] = database.operationFilters;
    j["shiftFilters"] = database.shiftFilters;
    j["extraFiles"] = database.extraFiles;
}

void from_json(const nlohmann::json& j, ReplacementDatabase& database) {
    // Every section falls back to an empty default, so an empty object reads as an empty database.
    database.configuration = j.value("configuration", ReplacementConfiguration());
    database.textures = j.value("textures", std::vector<ReplacementTexture>());
    database.operationFilters = j.value("operationFilters", std::vector<ReplacementOperationFilter>());
    database.shiftFilters = j.value("shiftFilters", std::vector<ReplacementShiftFilter>());
    database.extraFiles = j.value("extraFiles", std::vector<std::string>());
    // The hash maps are rebuilt from the textures just read, so lookups match the file's contents.
    database.buildHashMaps();
    // This is raised only after every default above has used the file's own version; later checks
    // see the current one.
    database.configuration.configurationVersion = ReplacementConfiguration::CurrentVersion;
}

} // namespace Vesk
