/*
 * Opens the file at the given path through its member, both when constructed and on each later
 * open call.
 */
#include "vesk_app/vesk_user_paths.h"

namespace Vesk {

MappedFile::MappedFile(const std::filesystem::path& path) { open(path); }

bool MappedFile::open(const std::filesystem::path& path) { return file.open(path); }

} // namespace Vesk
