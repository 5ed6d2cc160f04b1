#pragma once
// What linking leaves in mod code besides the bindings themselves.

#include <cstdint>

#include "morvex_abi/context.h"

namespace morvex::mods {

// Bound (through a shim) to every import of an optional dependency that is not
// loaded. `value` holds the import index in its upper and the importing mod's
// index in its lower 32 bits. Shows which function of which dependency the mod
// called, then ends the program with status 1.
[[noreturn]] void unmet_dependency_handler(uint8_t* rdram, morvex_context* ctx, uint64_t value);

} // namespace morvex::mods
