/*
 * Finds the running executable through /proc/self/exe and derives its folder and asset paths from
 * it. It also reads an absolute XDG_CONFIG_HOME and looks up the user's home folder in the
 * password database.
 */
#include "pellnor/platform_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace pellnor {

std::string get_bundle_directory() {
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // The result is the path of the executable file itself; the folder comes from
    // get_bundle_resource_directory. An unreadable link yields an empty string.
    return error ? std::string() : executable.string();
}

std::string get_bundle_resource_directory() {
    return std::filesystem::path(get_bundle_directory()).parent_path().string();
}

std::filesystem::path get_program_path() { return get_bundle_resource_directory(); }

// When the executable path could not be read, the base is empty and the result is the relative
// path assets/name.
std::filesystem::path get_asset_path(const char* name) { return get_program_path() / "assets" / name; }

std::optional<std::string> get_application_support_directory() {
    const char* config_home = std::getenv("XDG_CONFIG_HOME");
    // Relative values are invalid by the XDG rules and are ignored.
    if (config_home == nullptr || config_home[0] != '/') {
        return std::nullopt;
    }
    return std::string(config_home);
}

} // namespace pellnor

const char* GetHomeDirectory() {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry;
    passwd* result = nullptr;
    // getpwuid_r returns ERANGE while the buffer is too small, so the buffer doubles until the
    // entry fits; any other outcome ends the loop.
    while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    if (result == nullptr || result->pw_dir == nullptr) {
        return nullptr;
    }
    // The string comes from strdup, so the caller owns it and must free it; an unknown user or
    // missing home folder gives nullptr.
    return strdup(result->pw_dir);
}
