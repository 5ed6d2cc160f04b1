// The move callback of an animation block: the block starts with one pointer
// per animation into itself, which must follow the block when the heap moves it.

#include "game_common/call.h"
#include "game_models/functions.h"

using namespace quellmar;

// func_8000C18C (new block address, old block address, pointer count).
extern "C" void func_8000C18C(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t moved = a0(ctx);
    const uint32_t delta = moved - a1(ctx);
    const uint32_t count = a2(ctx);
    for (uint32_t i = 0; i < count; i++) {
        write_u32(rdram, moved + 4 * i, read_u32(rdram, moved + 4 * i) + delta);
    }
}
