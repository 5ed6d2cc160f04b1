#pragma once
// Host libraries built by the test with g++ for this machine, as a mod ships
// its native or pre-built code.

#include <cstddef>
#include <filesystem>
#include <string>

namespace morvex::test {

// Compiles C++ `source` into the shared library `output`; empty on success,
// else the compiler's messages. The source sees morvex_abi's headers.
std::string build_shared_library(const std::string& source, const std::filesystem::path& output);

// The variables of a pre-built mod library through which the host binds it
// (API version 1, the arrays, the entry points it fills in), with their
// headers, for the start of a library's source: `imports` entries of
// "imported_funcs", `sections` of "section_addresses", one reference symbol;
// `without` names a variable left out.
std::string mod_library_slots(size_t imports, size_t sections, const std::string& without = "");

} // namespace morvex::test
