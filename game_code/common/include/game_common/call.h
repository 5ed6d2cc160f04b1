#pragma once
// The game's calling convention for hand-translated functions: the shared o32
// helpers (see morvex_abi/o32.h), and calls through the N64 addresses the
// game's data holds.

#include <cstdint>

#include "game_common/memory.h"
#include "morvex/overlays.h"
#include "morvex_abi/context.h"
#include "morvex_abi/o32.h"

namespace quellmar {

using namespace morvex::o32;

// A call through an N64 address (function pointers of the game's data); a
// missing function ends the process in get_function.
inline void call_function(uint8_t* rdram, morvex_context* ctx, uint32_t address) {
    get_function(static_cast<int32_t>(address))(rdram, ctx);
}

} // namespace quellmar
