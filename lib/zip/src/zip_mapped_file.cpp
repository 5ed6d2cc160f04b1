/*
 * Maps a whole file read-only into memory and keeps its descriptor and mapping until close or
 * destruction. Open releases any earlier mapping first, and each failure prints a message to
 * stderr and leaves the object empty.
 */
#include "zip/zip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zip {

MappedFile::MappedFile(const std::filesystem::path& path) { open(path); }

MappedFile::~MappedFile() { close(); }

bool MappedFile::open(const std::filesystem::path& path) {
    // Releasing first lets one object be reopened without leaking the previous mapping or
    // descriptor.
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        fprintf(stderr, "open for %s failed with error %s.\n", path.c_str(), strerror(errno));
        fd_ = -1;
        return false;
    }
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end < 0) {
        fprintf(stderr, "lseek failed with error %s.\n", strerror(errno));
        close();
        return false;
    }
    // mmap refuses a zero length with EINVAL, which is the message an empty file gets.
    void* mapped = mmap(nullptr, size_t(end), PROT_READ, MAP_PRIVATE, fd_, 0);
    if (mapped == MAP_FAILED) {
        fprintf(stderr, "mmap failed with error %s.\n", strerror(errno));
        close();
        return false;
    }
    data_ = static_cast<const uint8_t*>(mapped);
    size_ = uint64_t(end);
    return true;
}

void MappedFile::close() {
    if (data_ != nullptr) {
        // munmap needs the same length that was mapped, which is why size_ is kept alongside
        // data_.
        munmap(const_cast<uint8_t*>(data_), size_t(size_));
        data_ = nullptr;
        size_ = 0;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace zip
