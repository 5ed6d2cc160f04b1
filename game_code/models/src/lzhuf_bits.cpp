// The bit reader of the LZHUF stream: a 16-bit buffer of the next bits, most
// significant first, topped up by one byte whenever it holds 8 bits or fewer.

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"

using namespace quellmar;
using namespace quellmar::models;

namespace {

// Shift amounts count modulo 32, as the VR4300's variable shifts take them.
constexpr uint32_t shift_mask = 31;

uint32_t refilled_buffer(uint8_t* rdram, morvex_context* ctx) {
    uint32_t buffer = read(rdram, lzhuf_bit_buffer);
    const uint8_t count = read(rdram, lzhuf_bit_count);
    if (count <= 8) {
        const uint32_t byte = call_game(rdram, ctx, func_800250A8);
        buffer |= byte << (8 - count);
        write(rdram, lzhuf_bit_count, static_cast<uint8_t>(count + 8));
        write(rdram, lzhuf_bit_buffer, static_cast<uint16_t>(buffer));
    }
    return buffer & 0xFFFF;
}

void consume(uint8_t* rdram, uint32_t buffer, uint32_t bits) {
    write(rdram, lzhuf_bit_buffer, static_cast<uint16_t>(buffer << (bits & shift_mask)));
    write(rdram, lzhuf_bit_count, static_cast<uint8_t>(read(rdram, lzhuf_bit_count) - bits));
}

} // namespace

// func_80025120() -> the next bit.
extern "C" void func_80025120(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t buffer = refilled_buffer(rdram, ctx);
    consume(rdram, buffer, 1);
    return_u32(ctx, buffer >> 15);
}

// func_800251D4() -> the next 8 bits.
extern "C" void func_800251D4(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t buffer = refilled_buffer(rdram, ctx);
    consume(rdram, buffer, 8);
    return_u32(ctx, buffer >> 8);
}

// func_80025278(n) -> the next n bits (n at most 8), cut out with the shift
// and mask tables of the game's data.
extern "C" void func_80025278(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t n = a0(ctx);
    const uint32_t buffer = refilled_buffer(rdram, ctx);
    const uint32_t shift = static_cast<uint32_t>(read_s16(rdram, lzhuf_bit_shifts.address + 2 * n));
    const uint32_t mask = static_cast<uint32_t>(read_s16(rdram, lzhuf_bit_masks.address + 2 * n));
    consume(rdram, buffer, n);
    return_u32(ctx, (buffer >> (shift & shift_mask)) & mask);
}
