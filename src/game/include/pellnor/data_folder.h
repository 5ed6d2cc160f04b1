#pragma once

#include <filesystem>

namespace pellnor {

// The folder for everything the program writes for the user (stored ROM, saves,
// mods, settings). Computes a path only; creates nothing.
std::filesystem::path get_app_folder_path();

} // namespace pellnor
