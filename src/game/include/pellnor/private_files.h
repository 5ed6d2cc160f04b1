#pragma once
// Files the program writes into folders of shared places such as /tmp
// (screenshots): the folder must be this user's own, and a file is placed by
// renaming a freshly created one over its name, so a link planted under that
// name (or as the folder) is replaced or refused, never written through.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace pellnor {

// Creates the folder with its parents when missing, then checks it: a real
// folder (not a link), owned by this user, writable by nobody else. Returns
// an empty text when it can be used, else the reason.
std::string prepare_private_folder(const std::filesystem::path& folder);

// Writes the bytes as `path` inside a folder that passes the checks above.
// Returns an empty text on success, else the reason.
std::string write_private_file(const std::filesystem::path& path, std::span<const uint8_t> bytes);

} // namespace pellnor
