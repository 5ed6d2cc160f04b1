#pragma once
// Calling a translated function from a test the way game code calls it: the
// argument words by the o32 rules (from the fifth on, on the guest stack
// above sp), the result from v0.

#include <cstdint>
#include <initializer_list>

#include "morvex_abi/o32.h"

namespace quellmar::test {

inline uint32_t call_guest(uint8_t* rdram, morvex_context* ctx, morvex_func_t* function,
                           std::initializer_list<uint32_t> words = {}) {
    morvex::CallArguments arguments(rdram, ctx);
    for (uint32_t word : words) arguments.u32(word);
    function(rdram, ctx);
    return morvex::result_u32(ctx);
}

} // namespace quellmar::test
