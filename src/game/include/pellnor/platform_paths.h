#pragma once
// Where the program's own files are. On Linux the "bundle" is the executable:
// its folder is the resource folder, with the UI assets in "assets" beside it.

#include <filesystem>
#include <optional>
#include <string>

namespace pellnor {

// Path of the running executable.
std::string get_bundle_directory();
// Folder of the running executable.
std::string get_bundle_resource_directory();
// The resource folder (holds "morvexcontrollerdb.txt").
std::filesystem::path get_program_path();
// resource folder / "assets" / name.
std::filesystem::path get_asset_path(const char* name);
// The per-user configuration folder ($XDG_CONFIG_HOME), when the user set one.
std::optional<std::string> get_application_support_directory();

} // namespace pellnor

// A newly allocated copy (malloc) of the user's home folder from the password
// database, or null; the caller frees it.
const char* GetHomeDirectory();
