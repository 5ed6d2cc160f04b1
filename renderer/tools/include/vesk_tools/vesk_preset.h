#pragma once
// What the four kinds of presets share: the base class with its "enabled"
// switch, and the library that holds presets by name and reads and writes its
// file. A library file is {"presets": [{"name": ..., "enabled": ..., ...}]},
// written with an indent of 4 and sorted keys, presets in name order. Libraries
// have no lock: the frame state and the editors use them on the Gfx Thread.

#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace Vesk {

class PresetBase {
public:
    virtual ~PresetBase() = default;
    // "enabled", false when missing. Kinds read their own keys after it; a
    // false answer drops the entry. A key of the wrong type throws the JSON
    // library's error, which ends the library read.
    virtual bool readJson(const nlohmann::json& j);
    virtual bool writeJson(nlohmann::json& j) const;

    // Presets of every kind are made enabled.
    bool enabled = true;
};

// vesk_preset.cpp: the library file.
namespace PresetFile {
// The file's JSON value; false with "Unable to open file at %s.\n" or a line
// naming the parse error on standard error.
bool read(const std::filesystem::path& path, nlohmann::json& out);
// False with "Unable to save file to %s.\n" or "Error when saving file to %s.\n".
bool write(const std::filesystem::path& path, const nlohmann::json& value);
// The line for a library whose JSON is not of the library's shape.
void reportMalformed(const std::filesystem::path& path, const char* what);
// The "presets" list of a library value: empty for null, else the key must
// hold an array of objects (else throws).
const nlohmann::json& presetList(const nlohmann::json& library);
} // namespace PresetFile

template <typename T>
class PresetLibrary {
public:
    // Adds the file's presets to the library, replacing those of the same
    // name. False when the file cannot be read or is not a library; the
    // library is then left as it was.
    bool load(const std::filesystem::path& path) {
        nlohmann::json value;
        if (!PresetFile::read(path, value)) {
            return false;
        }
        try {
            readJson(value);
        } catch (const nlohmann::json::exception& error) {
            PresetFile::reportMalformed(path, error.what());
            return false;
        }
        return true;
    }

    bool save(const std::filesystem::path& path) const {
        nlohmann::json value;
        writeJson(value);
        return PresetFile::write(path, value);
    }

    // Reads every entry before any is stored, so that a malformed value (which
    // throws) changes nothing. Null reads as an empty library.
    void readJson(const nlohmann::json& j) {
        std::map<std::string, T> read;
        for (const nlohmann::json& entry : PresetFile::presetList(j)) {
            const std::string name = entry.at("name").template get<std::string>();
            if (name.empty()) {
                continue;
            }
            T preset;
            if (preset.readJson(entry)) {
                read.insert_or_assign(name, std::move(preset));
            }
        }
        for (auto& [name, preset] : read) {
            presetMap.insert_or_assign(name, std::move(preset));
        }
    }

    // An empty library is written as an empty list, which reads back.
    void writeJson(nlohmann::json& j) const {
        j = nlohmann::json::object();
        j["presets"] = nlohmann::json::array();
        for (const auto& [name, preset] : presetMap) {
            nlohmann::json entry = nlohmann::json::object();
            entry["name"] = name;
            preset.writeJson(entry);
            j["presets"].push_back(std::move(entry));
        }
    }

    // By name, compared byte by byte.
    std::map<std::string, T> presetMap;
};

} // namespace Vesk
