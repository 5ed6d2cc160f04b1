/*
 * Picks the data folder, taking the first that applies: the working folder or the executable's
 * folder when it holds a "portable.txt" entry, the APP_FOLDER_PATH variable, the program's folder
 * under the user's configuration folder, under $HOME/.config, or under the password database's
 * home. An empty path means none was found.
 */
#include "pellnor/data_folder.h"

#include <cstdlib>

#include "pellnor/platform_paths.h"

namespace pellnor {
namespace {

constexpr const char* program_folder_name = "QuellMarMorvexed";

bool has_portable_marker(const std::filesystem::path& folder) {
    // A status that cannot be read counts as no marker.
    std::error_code error;
    // Any kind of entry counts, a folder named "portable.txt" included.
    return std::filesystem::exists(std::filesystem::symlink_status(folder / "portable.txt", error));
}

} // namespace

std::filesystem::path get_app_folder_path() {
    std::error_code error;
    std::filesystem::path working = std::filesystem::current_path(error);
    if (!error && has_portable_marker(working)) {
        return working;
    }

    // get_bundle_directory is the executable's own path, so its parent is the folder holding it.
    std::filesystem::path beside_bundle = std::filesystem::path(get_bundle_directory()).parent_path();
    if (!beside_bundle.empty() && has_portable_marker(beside_bundle)) {
        return beside_bundle;
    }

    if (const char* override_path = std::getenv("APP_FOLDER_PATH")) {
        return override_path;
    }

    if (std::optional<std::string> support = get_application_support_directory()) {
        return std::filesystem::path(*support) / program_folder_name;
    }

    if (const char* home = std::getenv("HOME")) {
        return std::filesystem::path(home) / ".config" / program_folder_name;
    }
    const char* home_copy = GetHomeDirectory();
    if (home_copy == nullptr) {
        return {};
    }
    std::filesystem::path folder = std::filesystem::path(home_copy) / ".config" / program_folder_name;
    // Freed only after the path has copied the text.
    std::free(const_cast<char*>(home_copy));
    return folder;
}

} // namespace pellnor
