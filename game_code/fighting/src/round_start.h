#pragma once
// What spawn and the round-start reset share: the words between the fighters,
// the replay ring's start, and the opening move made under the
// transition-logging lock (which player 1's start leaves set until player 2's).

#include <cstdint>

#include "morvex_abi/context.h"

namespace quellmar::fighting {

void reset_arena(uint8_t* rdram);
void make_opening_move(uint8_t* rdram, morvex_context* ctx, uint32_t p, uint32_t index);

} // namespace quellmar::fighting
