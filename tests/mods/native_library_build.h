#pragma once
// Host libraries built by the test with g++ for this machine, as a mod ships
// its native or pre-built code.

#include <filesystem>
#include <string>

namespace morvex::test {

// Compiles C++ `source` into the shared library `output`; empty on success,
// else the compiler's messages. The source sees morvex_abi's headers.
std::string build_shared_library(const std::string& source, const std::filesystem::path& output);

} // namespace morvex::test
