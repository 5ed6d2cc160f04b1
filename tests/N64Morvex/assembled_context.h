#pragma once
// Contexts built from MIPS assembly with the cross assembler: each function is
// a global symbol with its size; everything lies in one section at `base`.

#include <string>
#include <vector>

#include "N64Morvex/context.h"

namespace n64morvex_test {

struct AsmFunction {
    std::string name;
    std::string body; // assembly, .set noreorder in effect
};

// `trailer` is assembled after the last function (jump tables, data).
N64Morvex::Context assemble_context(const std::vector<AsmFunction>& functions, const std::string& trailer = "",
                                    uint32_t base = 0x80001000);

} // namespace n64morvex_test
