#include "backup_file/backup_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace backup_file {

namespace {

std::filesystem::path with_suffix(const std::filesystem::path& path, const char* suffix) {
    std::filesystem::path result = path;
    result += suffix;
    return result;
}

bool sync_file(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Makes the renames durable; file systems that cannot sync a folder still keep
// the ordering guarantees of rename, so a failure here is not reported.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Points the backup name at the current file's content. A hard link keeps the
// file itself in place; where links are not possible the file is renamed, which
// leaves the name missing until the new file arrives (readers then take the
// backup, which is complete).
bool keep_current_as_backup(const std::filesystem::path& path, const std::filesystem::path& backup) {
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) {
        return false;
    }
    if (::link(path.c_str(), backup.c_str()) == 0) {
        return true;
    }
    return ::rename(path.c_str(), backup.c_str()) == 0;
}

} // namespace

bool is_special_file(const std::filesystem::path& path) {
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(path, ignored);
    return std::filesystem::exists(status) && !std::filesystem::is_regular_file(status) &&
           !std::filesystem::is_directory(status);
}

std::filesystem::path temporary_path(const std::filesystem::path& path) { return with_suffix(path, ".temp"); }

std::filesystem::path backup_path(const std::filesystem::path& path) { return with_suffix(path, ".bak"); }

std::ifstream open_input_file(const std::filesystem::path& path, std::ios::openmode mode) {
    if (is_special_file(path)) {
        return {};
    }
    return std::ifstream(path, mode | std::ios::in);
}

std::ifstream open_input_backup_file(const std::filesystem::path& path, std::ios::openmode mode) {
    return open_input_file(backup_path(path), mode);
}

std::ifstream open_input_file_with_backup(const std::filesystem::path& path, std::ios::openmode mode) {
    std::ifstream stream = open_input_file(path, mode);
    if (stream.is_open()) {
        return stream;
    }
    return open_input_backup_file(path, mode);
}

std::ofstream open_output_file_with_backup(const std::filesystem::path& path, std::ios::openmode mode) {
    return std::ofstream(temporary_path(path), mode | std::ios::out | std::ios::trunc);
}

bool finalize_output_file_with_backup(const std::filesystem::path& path) {
    std::filesystem::path temporary = temporary_path(path);
    if (!sync_file(temporary)) {
        return false;
    }
    std::error_code error;
    auto status = std::filesystem::symlink_status(path, error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return false;
    }
    if (!error && std::filesystem::exists(status)) {
        if (!keep_current_as_backup(path, backup_path(path))) {
            return false;
        }
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return false;
    }
    sync_folder(path.parent_path());
    return true;
}

std::error_code last_system_error() {
    return errno != 0 ? std::error_code(errno, std::generic_category()) : std::make_error_code(std::errc::io_error);
}

bool write_file_with_backup(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    errno = 0;
    std::ofstream stream = open_output_file_with_backup(path, std::ios::binary);
    if (!stream.is_open()) {
        return false;
    }
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    stream.flush();
    bool written = stream.good();
    stream.close();
    if (!written || stream.fail()) {
        // A partial file (a full disk) is of no use and takes space; the file
        // and its backup are untouched. The reason stays in errno.
        const int reason = errno;
        ::unlink(temporary_path(path).c_str());
        errno = reason;
        return false;
    }
    return finalize_output_file_with_backup(path);
}

} // namespace backup_file
