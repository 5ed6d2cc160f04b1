#include "pellnor/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace pellnor {
namespace {

// Closes the descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd; }
    // Closes now and reports whether the last writes reached the file.
    bool close_checked() {
        const int result = ::close(fd);
        fd = -1;
        return result == 0;
    }

private:
    int fd;
};

std::string system_reason() { return std::strerror(errno); }

// The folder opened without following a link in its last part, and checked.
int open_private_folder(const std::filesystem::path& folder, std::string& reason) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = errno == ELOOP || errno == ENOTDIR ? "it is not a folder" : system_reason();
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        reason = system_reason();
    } else if (status.st_uid != ::geteuid()) {
        reason = "it belongs to another user";
    } else if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        reason = "other users may write into it";
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

std::string prepare_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return error.message();
    std::string reason;
    const int fd = open_private_folder(folder, reason);
    if (fd >= 0) ::close(fd);
    return reason;
}

std::string write_private_file(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
    const std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") return "the path names no file";
    std::string reason;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    Descriptor directory(open_private_folder(folder, reason));
    if (directory.get() < 0) return "folder " + folder.string() + ": " + reason;

    // Created here and now, or not at all; a leftover of an earlier run is removed
    // (the entry itself, even when it is a link) and made again.
    const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".tmp";
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(directory.get(), temporary.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && ::unlinkat(directory.get(), temporary.c_str(), 0) == 0) {
        fd = ::openat(directory.get(), temporary.c_str(), flags, 0644);
    }
    if (fd < 0) return system_reason();
    Descriptor file(fd);
    const bool written = write_all(file.get(), bytes);
    const int write_errno = errno;
    if (!file.close_checked() || !written) {
        const std::string failure = written ? system_reason() : std::strerror(write_errno);
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        return failure;
    }
    // A rename replaces whatever entry has the name, a link included, without
    // following it.
    if (::renameat(directory.get(), temporary.c_str(), directory.get(), name.c_str()) != 0) {
        const std::string failure = system_reason();
        ::unlinkat(directory.get(), temporary.c_str(), 0);
        return failure;
    }
    return {};
}

} // namespace pellnor
