/*
 * File helpers for installing mods in two phases, using POSIX calls. New content is written to the
 * final path plus staged_suffix. remove_and_rename later swaps it in, keeping the old file under
 * backup_suffix until the swap succeeds. StagedFile holds the stdio stream of a newly created
 * staged file and records any write or close failure. zip_write_func is a positioned write
 * callback that takes a StagedFile as its stream, and copy_to_new_file reuses it to copy a plain
 * file. Creation uses O_EXCL with O_NOFOLLOW, so creation fails if a file or link is already at
 * the path, instead of writing through it.
 */
#include "mod_install_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace morvexui {

namespace {

// A new regular file, refused when anything (a link included) is at the path.
int create_exclusive(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

} // namespace

// The suffix is appended to the whole path string, so the staged file sits in the same directory
// as its final path.
std::filesystem::path staged_path(const std::filesystem::path& final_path) {
    return std::filesystem::path(final_path.string() + staged_suffix);
}

bool exists_no_follow(const std::filesystem::path& path) {
    std::error_code ignored;
    // symlink_status makes a link count as existing even when its target is missing. A status
    // error counts as not existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

// Whatever is at the path is removed first, so a staged file left from an earlier attempt does not
// make O_EXCL fail. If fdopen fails, the descriptor is closed and the empty file is removed.
bool StagedFile::create(const std::filesystem::path& path) {
    remove_quietly(path);
    const int descriptor = create_exclusive(path);
    if (descriptor < 0) return false;
    file = ::fdopen(descriptor, "wb");
    if (file == nullptr) {
        ::close(descriptor);
        remove_quietly(path);
        return false;
    }
    return true;
}

// Calling close again only returns the recorded outcome. A failing fclose counts as a failure too,
// because buffered data is flushed there.
bool StagedFile::close() {
    if (file == nullptr) return !failed;
    const bool closed = std::fclose(file) == 0;
    file = nullptr;
    failed = failed || !closed;
    return !failed;
}

// The destructor discards the result, so a caller that needs to know must call close itself.
StagedFile::~StagedFile() { close(); }

// Seeking before each write lets chunks arrive at any offset. It returns size on success, and 0
// for this write and every later one once a failure is recorded.
size_t zip_write_func(void* stream, uint64_t file_offset, const void* data, size_t size) {
    auto* out = static_cast<StagedFile*>(stream);
    if (out->failed || out->file == nullptr) return 0;
    if (::fseeko(out->file, off_t(file_offset), SEEK_SET) != 0 || std::fwrite(data, 1, size, out->file) != size) {
        out->failed = true;
        return 0;
    }
    return size;
}

bool copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) return false;
    const int descriptor = create_exclusive(target);
    if (descriptor < 0) {
        std::fclose(in);
        return false;
    }
    StagedFile out;
    out.file = ::fdopen(descriptor, "wb");
    if (out.file == nullptr) ::close(descriptor);
    bool good = out.file != nullptr;
    char buffer[1 << 16];
    uint64_t offset = 0;
    while (good) {
        const size_t read = std::fread(buffer, 1, sizeof(buffer), in);
        // A read of zero means end of file or an error, and ferror tells the two apart.
        if (read == 0) {
            good = std::ferror(in) == 0;
            break;
        }
        good = zip_write_func(&out, offset, buffer, read) == read;
        offset += read;
    }
    std::fclose(in);
    // close always runs, even after a failed copy, and its result joins good. A partial target is
    // then removed.
    good = out.close() && good;
    if (!good) remove_quietly(target);
    return good;
}

// The order is old file to backup, staged file to target, then the backup is removed. If the first
// rename fails, the staged file is removed and the old file stays in place. If the second fails,
// the staged file is removed and the backup is renamed back. Either failure adds one message
// naming the target.
void remove_and_rename(std::vector<std::string>& errors, const std::filesystem::path& target) {
    const std::filesystem::path staged = staged_path(target);
    const std::filesystem::path backup(target.string() + backup_suffix);
    const std::string failure = "Unable to rename " + target.filename().string() + ".";
    std::error_code error;
    const bool had_old = exists_no_follow(target);
    if (had_old) {
        remove_quietly(backup);
        std::filesystem::rename(target, backup, error);
        if (error) {
            remove_quietly(staged);
            errors.push_back(failure);
            return;
        }
    }
    std::filesystem::rename(staged, target, error);
    if (!error) {
        remove_quietly(backup);
        return;
    }
    remove_quietly(staged);
    if (had_old) {
        std::error_code ignored;
        std::filesystem::rename(backup, target, ignored);
    }
    errors.push_back(failure);
}

} // namespace morvexui
