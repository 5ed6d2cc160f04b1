#include <fstream>

#include "morvex_mods/mod_files.h"

namespace morvex::mods {
namespace {

// A name from the mod system or a manifest must stay inside the mod's folder.
bool stays_inside(const std::filesystem::path& relative) {
    if (relative.empty() || relative.has_root_path()) {
        return false;
    }
    for (const std::filesystem::path& part : relative) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

} // namespace

LooseModFileHandle::LooseModFileHandle(const std::filesystem::path& root_path, ModOpenError& error,
                                       const ModReadLimits& limits)
    : root_path_(root_path), budget_(limits) {
    std::error_code status_error;
    std::filesystem::file_status status = std::filesystem::status(root_path_, status_error);
    if (status_error) {
        error = ModOpenError::ReadError;
    } else if (!std::filesystem::is_directory(status)) {
        error = ModOpenError::NotAFileOrFolder;
    } else {
        error = ModOpenError::Good;
    }
}

std::vector<char> LooseModFileHandle::read_file(const std::string& name, bool& exists) const {
    exists = false;
    if (!file_exists(name)) {
        return {};
    }
    std::ifstream file(root_path_ / name, std::ios::binary);
    if (!file.is_open()) {
        return {};
    }
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    if (size < 0 || !file || !budget_.take(static_cast<uint64_t>(size))) {
        return {};
    }
    std::vector<char> content(static_cast<size_t>(size));
    // A file that shrank while being read would leave a zero tail that looks
    // like content: it reads as absent instead.
    if (!file.read(content.data(), size)) {
        return {};
    }
    exists = true;
    return content;
}

bool LooseModFileHandle::file_exists(const std::string& name) const {
    if (!stays_inside(name)) {
        return false;
    }
    std::error_code error;
    return std::filesystem::is_regular_file(root_path_ / name, error) && !error;
}

} // namespace morvex::mods
