/*
 * Creates a uniquely named folder under the system temporary directory, writes files into it, and
 * removes it with all its contents on destruction.
 */
#include "morvex_test/temp_folder.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace morvex::test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error-code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(const std::string& relative, std::span<const uint8_t> content) const {
    std::filesystem::path file = path_ / relative;
    // Missing parent folders are created, so relative may contain slashes. An existing file is
    // overwritten.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
    return file;
}

std::filesystem::path TempFolder::write(const std::string& relative, const std::string& content) const {
    return write(relative, std::span(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
}

} // namespace morvex::test
