#pragma once
// The one writer for files rewritten in place (saves, settings, lists). New content goes to the name plus ".temp"; finalising makes it durable,
// keeps the previous file as the name plus ".bak" and renames the new file into
// place, so at every moment the name holds a complete old or new file. Readers
// fall back to ".bak" when the file itself cannot be opened.

#include <filesystem>
#include <fstream>
#include <span>
#include <system_error>

namespace backup_file {

std::filesystem::path temporary_path(const std::filesystem::path& path);
std::filesystem::path backup_path(const std::filesystem::path& path);

// Whether a pipe, socket or device stands at the name (links followed): opening
// a pipe blocks until a writer comes and a device may never end, so readers take
// such a name as unreadable. A folder is not one: it opens, then fails to read.
bool is_special_file(const std::filesystem::path& path);

// The readers below never open a special file: a stream on one is failed.
// A stream on the name itself (input always added); the caller tests it.
std::ifstream open_input_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::binary);
// A stream on the backup name (input always added); the caller tests it.
std::ifstream open_input_backup_file(const std::filesystem::path& path, std::ios::openmode mode = std::ios::binary);
// A stream on the file when it opens, else on its backup; failed when neither does.
std::ifstream open_input_file_with_backup(const std::filesystem::path& path,
                                          std::ios::openmode mode = std::ios::binary);
// A stream on the temporary name, truncated. The caller writes, checks the stream
// and closes it (checking the close) before finalising.
std::ofstream open_output_file_with_backup(const std::filesystem::path& path,
                                           std::ios::openmode mode = std::ios::binary);
// Flushes the temporary file to disk, keeps the current file as the backup and
// renames the temporary file over the name. False on any failure; the name then
// still holds a complete file (old or new).
bool finalize_output_file_with_backup(const std::filesystem::path& path);

// Writes bytes through the writer above: temporary file, every write and the
// close checked, then finalised. False on any failure; a temporary file that
// could not be written whole is removed.
bool write_file_with_backup(const std::filesystem::path& path, std::span<const uint8_t> bytes);

// Right after one of the calls above failed: the system's reason (errno of the
// call that failed; an I/O error when it left none).
std::error_code last_system_error();

} // namespace backup_file
