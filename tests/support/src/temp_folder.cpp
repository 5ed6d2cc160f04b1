#include "morvex_test/temp_folder.h"

#include <unistd.h>

#include <stdexcept>
#include <string>

namespace morvex::test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "morvex-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace morvex::test
