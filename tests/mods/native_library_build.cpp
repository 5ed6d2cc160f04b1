#include "native_library_build.h"

#include <fstream>

#include "morvex_test/shell.h"
#include "morvex_test/temp_folder.h"

namespace morvex::test {

std::string build_shared_library(const std::string& source, const std::filesystem::path& output) {
    TempFolder folder;
    std::ofstream(folder / "library.cpp") << source;
    // Symbolic: the library's references to its own variables never bind to
    // the program's functions of the same names.
    ShellResult result = run_shell("g++ -std=c++20 -O1 -shared -fPIC -Wl,-Bsymbolic -I" MORVEX_ABI_INCLUDE_DIR " -o " +
                                   output.string() + " " + (folder / "library.cpp").string());
    return result.status == 0 ? std::string() : result.output;
}

} // namespace morvex::test
