#pragma once
// Every file of a mod is read through one handle, whatever holds the mod: a zip
// archive on disk or in memory, or a loose folder. Names are relative to the
// mod's root with "/" as separator and are matched exactly. Mods are untrusted:
// each read is capped, and the total a handle hands out over its life is capped
// too, so a small archive cannot make the program allocate gigabytes.
//
// A handle has no lock: one thread at a time reads it (the mod context's lock,
// or the installer's own thread for its own handle).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "morvex_mods/mod_errors.h"
#include "zip/zip.h"

namespace morvex::mods {

struct ModReadLimits {
    uint64_t max_file_size = uint64_t(256) << 20;   // one file (a ROM patch or code image fits well)
    uint64_t max_total_size = uint64_t(1) << 30;    // everything read through one handle
};

class ModFileHandle {
public:
    ModFileHandle() = default;
    virtual ~ModFileHandle() = default;
    ModFileHandle(const ModFileHandle&) = delete;
    ModFileHandle& operator=(const ModFileHandle&) = delete;

    // The whole file; empty with exists = false when it is absent, unreadable,
    // over a cap, or does not decompress to exactly its declared size.
    virtual std::vector<char> read_file(const std::string& name, bool& exists) const = 0;
    virtual bool file_exists(const std::string& name) const = 0;
};

// Counts what a handle has handed out against its limits; thread-safe.
class ReadBudget {
public:
    explicit ReadBudget(const ModReadLimits& limits) : limits_(limits) {}
    // Reserves `size` bytes; false (nothing reserved) when a cap would be passed.
    bool take(uint64_t size) const;
    const ModReadLimits& limits() const { return limits_; }

private:
    ModReadLimits limits_;
    mutable std::atomic<uint64_t> used_{0}; // written by readers of the handle
};

// zip_mod_file_handle.cpp
class ZipModFileHandle final : public ModFileHandle {
public:
    // Archive on disk (mapped while the handle lives): Good, ReadError or InvalidZip.
    ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error, const ModReadLimits& limits = {});
    // Archive in memory; the bytes are not copied and must outlive the handle:
    // Good or InvalidZip.
    ZipModFileHandle(std::span<const uint8_t> bytes, ModOpenError& error, const ModReadLimits& limits = {});

    std::vector<char> read_file(const std::string& name, bool& exists) const override;
    // A directory entry ("textures/") counts.
    bool file_exists(const std::string& name) const override;
    // For the installer, which walks the entries itself.
    const zip::Archive& archive() const { return archive_; }
    // The zip reader's reason when the archive could not be opened; empty when
    // it is open or the file could not even be read.
    std::string open_failure() const;

private:
    zip::Archive archive_;
    ReadBudget budget_;
    zip::Error open_error_ = zip::Error::None;
};

// loose_mod_file_handle.cpp
class LooseModFileHandle final : public ModFileHandle {
public:
    // Good, NotAFileOrFolder or ReadError.
    LooseModFileHandle(const std::filesystem::path& root_path, ModOpenError& error, const ModReadLimits& limits = {});

    // Names that could leave the folder (absolute, or with a ".." part) and
    // anything but a regular file read as absent.
    std::vector<char> read_file(const std::string& name, bool& exists) const override;
    bool file_exists(const std::string& name) const override;

private:
    std::filesystem::path root_path_;
    ReadBudget budget_;
};

} // namespace morvex::mods
