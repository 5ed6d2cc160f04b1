#include "vesk_textures/vesk_replacement_database.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <unistd.h>

namespace Vesk {

namespace fs = std::filesystem;

namespace {

// Pushes the written bytes to the disk, so that the rename below never puts a
// file in place whose content a crash could still lose.
bool syncFile(const fs::path& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool synced = fsync(fd) == 0;
    close(fd);
    return synced;
}

fs::path withSuffix(const fs::path& path, const char* suffix) {
    fs::path result = path;
    result += suffix;
    return result;
}

} // namespace

bool writeReplacementDatabase(std::ostream& stream, const ReplacementDatabase& database) {
    try {
        nlohmann::json j = database;
        stream << std::setw(4) << j << std::endl;
    } catch (const nlohmann::json::exception& e) {
        fprintf(stderr, "JSON writing error: %s\n", e.what());
        return false;
    }
    return !stream.bad();
}

bool saveReplacementDatabaseFile(const fs::path& folder, const ReplacementDatabase& database) {
    const fs::path target = folder / ReplacementDatabaseFilename;
    const fs::path fresh = withSuffix(target, ".new");
    const fs::path previous = withSuffix(target, ".old");
    {
        std::ofstream stream(fresh, std::ios::binary | std::ios::trunc);
        if (!stream.is_open()) {
            fprintf(stderr, "Failed to open %s for writing.\n", fresh.c_str());
            return false;
        }
        bool written = writeReplacementDatabase(stream, database);
        stream.close();
        // A short write (a full disk) must not replace the complete file in place.
        if (!written || stream.fail() || !syncFile(fresh)) {
            fprintf(stderr, "Failed to write %s.\n", fresh.c_str());
            std::error_code ignored;
            fs::remove(fresh, ignored);
            return false;
        }
    }

    std::error_code error;
    if (fs::exists(target, error)) {
        // The previous content is kept as a second name of the same file, so
        // the database name never stands empty between two renames.
        fs::remove(previous, error);
        if (!error) {
            fs::create_hard_link(target, previous, error);
            if (error) {
                error.clear();
                fs::copy_file(target, previous, fs::copy_options::overwrite_existing, error);
            }
        }
        if (error) {
            fprintf(stderr, "%s\n", error.message().c_str());
            return false;
        }
    } else if (error) {
        fprintf(stderr, "%s\n", error.message().c_str());
        return false;
    }
    // rename() replaces the target in one step.
    fs::rename(fresh, target, error);
    if (error) {
        fprintf(stderr, "%s\n", error.message().c_str());
        return false;
    }
    return true;
}

} // namespace Vesk
