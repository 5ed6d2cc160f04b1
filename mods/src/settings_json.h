#pragma once
// How the mod system writes its settings files: 4-space indent, object members
// in byte order of their keys, text as UTF-8 without escapes (bytes that are
// not UTF-8 become U+FFFD rather than failing the write), no final new line,
// through the backup writer.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace morvex::mods {

bool write_settings_json(const std::filesystem::path& path, const nlohmann::json& value);

} // namespace morvex::mods
