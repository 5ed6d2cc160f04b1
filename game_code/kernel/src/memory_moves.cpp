// The heap's small memory routines.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;

// mem_fill(address, value, count): the low byte of value into count bytes.
extern "C" void mem_fill(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t address = a0(ctx);
    const uint8_t value = static_cast<uint8_t>(a1(ctx));
    const uint32_t count = a2(ctx);
    for (uint32_t i = 0; i < count; i++) {
        write_u8(rdram, address + i, value);
    }
}

// mem_move(dst, src, n): a forward byte copy when moving down; moving up, the
// n / 4 whole words from the last to the first (heap moves are multiples of 8
// bytes between 8-aligned blocks, so nothing is left over there).
extern "C" void mem_move(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t dst = a0(ctx);
    const uint32_t src = a1(ctx);
    const uint32_t length = a2(ctx);
    if (dst < src) {
        call_game(rdram, ctx, memcpy_morvex, dst, src, length);
        return;
    }
    for (uint32_t word = length / 4; word-- > 0;) {
        write_u32(rdram, dst + 4 * word, read_u32(rdram, src + 4 * word));
    }
}
