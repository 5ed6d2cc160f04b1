#pragma once
// The settings files in the data folder: "general.json", "controls.json" and
// "sound.json" (and the JSON helpers the graphics file shares). Every write goes
// through the backup writer; every read falls back to the backup.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

#include "pellnor/input_bindings.h"

namespace pellnor {

bool read_json(std::ifstream& stream, nlohmann::json& out);
bool read_json_with_backups(const std::filesystem::path& path, nlohmann::json& out);
bool save_json_with_backups(const std::filesystem::path& path, const nlohmann::json& value);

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
// runtime starts.
void load_config();
// When the configuration menu closes: all four files written.
void save_config();

} // namespace pellnor
