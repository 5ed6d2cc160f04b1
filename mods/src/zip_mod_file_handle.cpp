#include <fstream>

#include "morvex_mods/mod_files.h"

namespace morvex::mods {
namespace {

// Each entry is read whole, so the archive's own cap per entry is the handle's.
zip::Limits zip_limits(const ModReadLimits& limits) { return zip::Limits{limits.max_file_size}; }

} // namespace

ZipModFileHandle::ZipModFileHandle(const std::filesystem::path& path, ModOpenError& error, const ModReadLimits& limits)
    : budget_(limits) {
    std::ifstream probe(path, std::ios::binary);
    if (!probe.is_open()) {
        error = ModOpenError::ReadError;
        return;
    }
    // An empty file cannot be mapped, yet it is no zip archive rather than
    // unreadable: the reader says so of zero bytes in memory.
    std::error_code size_error;
    if (std::filesystem::file_size(path, size_error) == 0 && !size_error) {
        open_error_ = zip::Error::NotAnArchive;
        error = ModOpenError::InvalidZip;
        return;
    }
    open_error_ = archive_.open_file(path, zip_limits(limits));
    if (open_error_ == zip::Error::None) {
        error = ModOpenError::Good;
    } else {
        error = open_error_ == zip::Error::MappingFailed ? ModOpenError::ReadError : ModOpenError::InvalidZip;
    }
}

ZipModFileHandle::ZipModFileHandle(std::span<const uint8_t> bytes, ModOpenError& error, const ModReadLimits& limits)
    : budget_(limits) {
    open_error_ = archive_.open_memory(bytes, zip_limits(limits));
    error = open_error_ == zip::Error::None ? ModOpenError::Good : ModOpenError::InvalidZip;
}

std::string ZipModFileHandle::open_failure() const {
    return open_error_ == zip::Error::None ? std::string() : zip::error_text(open_error_);
}

std::vector<char> ZipModFileHandle::read_file(const std::string& name, bool& exists) const {
    exists = false;
    const zip::Entry* entry = archive_.find(name);
    if (entry == nullptr || entry->is_directory || !budget_.take(entry->uncompressed_size)) {
        return {};
    }
    std::vector<char> content(static_cast<size_t>(entry->uncompressed_size));
    std::span<uint8_t> target(reinterpret_cast<uint8_t*>(content.data()), content.size());
    if (archive_.read(*entry, target) != zip::Error::None) {
        return {};
    }
    exists = true;
    return content;
}

bool ZipModFileHandle::file_exists(const std::string& name) const { return archive_.find(name) != nullptr; }

} // namespace morvex::mods
