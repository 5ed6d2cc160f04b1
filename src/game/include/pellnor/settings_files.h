#pragma once
// The settings files in the data folder: "general.json", "controls.json" and
// "sound.json" (and the JSON helpers the graphics file shares). Every write goes
// through the backup writer; every read falls back to the backup.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "pellnor/input_bindings.h"

namespace pellnor {

// The whole stream parsed; false for a stream that is not good, a read error,
// more than 1 MiB, too deep a nesting or text that is not JSON.
bool read_json(std::ifstream& stream, nlohmann::json& out);
// The file, else its backup; a file that exists but fails is reported in one
// line naming it, saying whether the backup or the defaults take its place.
bool read_json_with_backups(const std::filesystem::path& path, nlohmann::json& out);
// Through the backup writer; the system's reason when it failed (a failed write
// leaves the file and its backup untouched).
std::error_code write_json_with_backups(const std::filesystem::path& path, const nlohmann::json& value);
bool save_json_with_backups(const std::filesystem::path& path, const nlohmann::json& value);

// Each file's object as built from the store and the bindings.
nlohmann::json general_config_json();
nlohmann::json controls_config_json();
nlohmann::json sound_config_json();

void set_general_settings_from_json(const nlohmann::json& root);
bool save_general_config(const std::filesystem::path& path);
bool load_general_config(const std::filesystem::path& path);

void add_input_bindings(nlohmann::json& device_object, morvex::GameInput input, morvex::InputDevice device);
bool save_controls_config(const std::filesystem::path& path);
bool load_input_device_from_json(const nlohmann::json& root, morvex::InputDevice device, const std::string& key);
bool load_controls_config(const std::filesystem::path& path);

bool save_sound_config(const std::filesystem::path& path);
bool load_sound_config(const std::filesystem::path& path);

// Start-up: every settings file read (or written with defaults) before the
// runtime starts. A data folder that cannot be created is reported once and
// every setting takes its default; files that cannot be written are reported
// together in one line.
void load_config();
// When the configuration menu closes: all four files written; the ones that
// fail are reported together in one line.
void save_config();

} // namespace pellnor
