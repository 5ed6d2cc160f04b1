#pragma once
// A function that mod code provides to the host (an event callback, a hook):
// a translated-form host function, held in a one-alternative variant so that
// other forms can join without changing the records that store it.

#include <cstddef>
#include <variant>

#include "morvex_abi/context.h"

namespace morvex::mods {

using GenericFunction = std::variant<morvex_func_t*>;

// Calls the function with the RDRAM base and the register file.
inline void call_mod_function(const GenericFunction& function, uint8_t* rdram, morvex_context* ctx) {
    std::visit([&](auto* host_function) { host_function(rdram, ctx); }, function);
}

} // namespace morvex::mods
