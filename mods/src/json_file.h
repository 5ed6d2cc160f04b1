#pragma once
// How the mod system reads JSON: manifests and stored option files alike are
// strict JSON, one value filling the whole text (whitespace aside). Nesting is
// bounded, since manifests come from anyone and a deep enough document would
// exhaust the stack of code that walks it.

#include <filesystem>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

namespace morvex::mods {

inline constexpr int max_json_depth = 64;

// The value, or nothing when the text is not one JSON value, nests deeper than
// max_json_depth, or is followed by anything but whitespace.
std::optional<nlohmann::json> parse_json_text(std::span<const char> text);

// The one rule for the mod system's own files (stored option values, the mod
// list): the file must open and its whole content parse as above; otherwise its
// backup copy (".bak" beside it) is tried by the same rule. Nothing when neither
// gives a value.
std::optional<nlohmann::json> read_json_file_with_backup(const std::filesystem::path& path);

} // namespace morvex::mods
