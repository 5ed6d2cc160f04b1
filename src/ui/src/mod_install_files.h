#pragma once
// The file work of the mod installer: staged files created new beside their
// final place, the archive reader's write callback, the copy of a handed-over
// archive, and the swap of a staged file into place.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace morvexui {

inline constexpr const char* staged_suffix = ".new";
inline constexpr const char* backup_suffix = ".old";

std::filesystem::path staged_path(const std::filesystem::path& final_path);
// Whether anything (a dangling link too) is at the path.
bool exists_no_follow(const std::filesystem::path& path);
// Removes a file or link without following it; errors are not reported.
void remove_quietly(const std::filesystem::path& path);

// An output file for raw bytes, made at a path where nothing may stay: a file
// or link already there is removed, and the new file is created exclusively
// (a link planted in its place makes creation fail instead of being followed).
struct StagedFile {
    std::FILE* file = nullptr;
    bool failed = false; // a positioning or write failed

    bool create(const std::filesystem::path& path);
    // Flushes and closes; false when anything written was lost.
    bool close();
    ~StagedFile();
};

// The archive reader's write callback: puts `size` bytes at `file_offset` of
// the StagedFile `stream`; returns size, or 0 once the stream has failed.
size_t zip_write_func(void* stream, uint64_t file_offset, const void* data, size_t size);

// Copies a file to `target`, which must not exist yet (nor a link there); false
// (and nothing left at `target` when this call made it) on any failure.
bool copy_to_new_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Swaps the staged file of `target` into place, keeping the replaced file as
// the ".old" backup until the swap succeeded; on failure the old file is back
// and "Unable to rename <file name>." is appended.
void remove_and_rename(std::vector<std::string>& errors, const std::filesystem::path& target);

} // namespace morvexui
