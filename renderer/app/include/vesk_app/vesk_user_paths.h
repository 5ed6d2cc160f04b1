#pragma once
// The renderer's data folder with the files kept in it, and a whole file mapped
// read-only into memory.

#include <cstdint>
#include <filesystem>

#include "zip/zip.h"

namespace Vesk {

// vesk_user_paths.cpp
struct UserPaths {
    std::filesystem::path dataPath;
    std::filesystem::path gamesPath;
    // The user configuration file.
    std::filesystem::path configurationPath;
    // The developer inspector's window layout.
    std::filesystem::path imguiPath;
    std::filesystem::path logPath;

    // HOME/.config/.<appId> when HOME/.config exists, else HOME/.<appId>;
    // empty when no home folder is known.
    static std::filesystem::path detectDataPath(const std::filesystem::path& appId);
    // An empty folder leaves every path empty.
    void setupPaths(const std::filesystem::path& dataPath);
    bool isEmpty() const { return dataPath.empty(); }
};

// vesk_mapped_file.cpp
// Failures print one line with the system's reason and leave the file closed;
// an empty file cannot be mapped. Opening again releases the previous mapping.
class MappedFile {
public:
    MappedFile() = default;
    explicit MappedFile(const std::filesystem::path& path);

    bool open(const std::filesystem::path& path);
    bool isOpen() const { return file.is_open(); }
    const uint8_t* data() const { return file.data(); }
    uint64_t size() const { return file.size(); }

private:
    zip::MappedFile file;
};

} // namespace Vesk
