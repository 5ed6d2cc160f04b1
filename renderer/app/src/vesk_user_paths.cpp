/*
 * Chooses the per-user data folder, then derives the games folder and the configuration, ImGui
 * settings and log paths inside it. detectDataPath uses HOME and falls back to the password
 * database. It returns an empty path when neither gives a home, and setupPaths clears every path
 * first, so an empty data path leaves all of them empty.
 */
#include "vesk_app/vesk_user_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace Vesk {

namespace {

const std::filesystem::path gamesName = "games";
const std::filesystem::path configurationName = "vesk.json";
const std::filesystem::path imguiName = "vesk-imgui.ini";
const std::filesystem::path logName = "vesk.log";

// The account's home folder from the user database, for processes started
// without HOME.
std::filesystem::path accountHomeDirectory() {
    // sysconf returns -1 when the limit is indeterminate; a 16384-byte buffer is used then.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? size_t(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

} // namespace

std::filesystem::path UserPaths::detectDataPath(const std::filesystem::path& appId) {
    const char* homeVariable = std::getenv("HOME");
    const std::filesystem::path home = homeVariable != nullptr && homeVariable[0] != '\0'
                                           ? std::filesystem::path(homeVariable)
                                           : accountHomeDirectory();
    if (home.empty()) {
        return {};
    }
    // For an app id of vesk this gives .vesk, placed under ~/.config when that exists and
    // otherwise directly in the home folder.
    const std::filesystem::path name = "." + appId.string();
    const std::filesystem::path config = home / ".config";
    std::error_code error;
    // symlink_status with an error code does not throw, and a dangling .config link still counts
    // as existing.
    if (std::filesystem::exists(std::filesystem::symlink_status(config, error))) {
        return config / name;
    }
    return home / name;
}

void UserPaths::setupPaths(const std::filesystem::path& path) {
    *this = UserPaths();
    dataPath = path;
    if (dataPath.empty()) {
        return;
    }
    gamesPath = dataPath / gamesName;
    configurationPath = dataPath / configurationName;
    imguiPath = dataPath / imguiName;
    logPath = dataPath / logName;
}

} // namespace Vesk
