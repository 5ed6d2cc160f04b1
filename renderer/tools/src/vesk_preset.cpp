/*
 * Reads and writes preset JSON files and pulls the preset list out of a loaded library document.
 * PresetBase holds only the enabled flag, which derived presets load and save before their own
 * fields. Failures to open, parse or save are printed to stderr and reported as false. A malformed
 * presets list instead throws a JSON type error for the caller to handle.
 */
#include "vesk_tools/vesk_preset.h"

#include <cstdio>
#include <fstream>

namespace Vesk {

bool PresetBase::readJson(const nlohmann::json& j) {
    // A missing "enabled" key loads as false.
    enabled = j.value("enabled", false);
    return true;
}

bool PresetBase::writeJson(nlohmann::json& j) const {
    j["enabled"] = enabled;
    return true;
}

namespace PresetFile {

bool read(const std::filesystem::path& path, nlohmann::json& out) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        fprintf(stderr, "Unable to open file at %s.\n", path.c_str());
        return false;
    }
    // Parse errors are caught here, so a malformed file yields false and a message rather than an
    // exception.
    try {
        out = nlohmann::json::parse(file);
    } catch (const nlohmann::json::exception& error) {
        reportMalformed(path, error.what());
        return false;
    }
    return true;
}

bool write(const std::filesystem::path& path, const nlohmann::json& value) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file.is_open()) {
        fprintf(stderr, "Unable to save file to %s.\n", path.c_str());
        return false;
    }
    file << value.dump(4) << '\n';
    file.close();
    // Checked after close so that errors raised while the buffered text is flushed are caught too.
    if (file.fail()) {
        fprintf(stderr, "Error when saving file to %s.\n", path.c_str());
        return false;
    }
    return true;
}

void reportMalformed(const std::filesystem::path& path, const char* what) {
    fprintf(stderr, "Unable to read the preset library at %s: %s\n", path.c_str(), what);
}

const nlohmann::json& presetList(const nlohmann::json& library) {
    // A static empty list lets a null library or a null list be returned by reference like a real
    // one.
    static const nlohmann::json empty = nlohmann::json::array();
    if (library.is_null()) {
        return empty;
    }
    // at throws when a non-null library has no "presets" key, while an explicit null list counts
    // as empty.
    const nlohmann::json& list = library.at("presets");
    if (list.is_null()) {
        return empty;
    }
    if (!list.is_array()) {
        throw nlohmann::json::type_error::create(302, "\"presets\" must be a list", &list);
    }
    // Every entry is checked up front, so a caller walking the returned list can treat each preset
    // as an object.
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) {
            throw nlohmann::json::type_error::create(302, "every preset must be an object", &entry);
        }
    }
    return list;
}

} // namespace PresetFile

} // namespace Vesk
