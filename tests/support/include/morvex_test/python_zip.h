#pragma once
// Archives written by Python's zipfile, the outside writer the reader must
// agree with.

#include <filesystem>
#include <string>
#include <vector>

#include "morvex_test/zip_builder.h"

namespace morvex::test {

struct PythonZipEntry {
    std::string name;
    std::string method; // "stored", "deflate", "lzma", "dir" or "symlink" (content: the target)
    Bytes content;
};

// Writes the entries in order to `archive`; an empty result means success,
// otherwise it holds Python's output.
std::string write_python_zip(const std::filesystem::path& archive, const std::vector<PythonZipEntry>& entries,
                             const std::string& comment = "");

} // namespace morvex::test
