// The game's string helpers for asset and archive names: copy, append, join,
// an equality test and in-place upper-casing. None checks a length: callers
// size their buffers.

#include "game_common/call.h"
#include "game_models/functions.h"
#include "game_sdk/functions.h"

using namespace quellmar;

namespace {

uint32_t length_of(uint8_t* rdram, morvex_context* ctx, uint32_t string) {
    return call_game(rdram, ctx, strlen_morvex, string);
}

// The bytes of `source` up to and with its terminator, to `destination`.
void copy_terminated(uint8_t* rdram, uint32_t destination, uint32_t source) {
    uint8_t byte;
    do {
        byte = read_u8(rdram, source++);
        write_u8(rdram, destination++, byte);
    } while (byte != 0);
}

} // namespace

// str_copy(destination, source).
extern "C" void str_copy(uint8_t* rdram, morvex_context* ctx) { copy_terminated(rdram, a0(ctx), a1(ctx)); }

// str_concat(destination, source): source appended to destination.
extern "C" void str_concat(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t destination = a0(ctx);
    const uint32_t source = a1(ctx);
    copy_terminated(rdram, destination + length_of(rdram, ctx, destination), source);
}

// str_join(destination, first, second).
extern "C" void str_join(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t destination = a0(ctx);
    const uint32_t first = a1(ctx);
    const uint32_t second = a2(ctx);
    call_game(rdram, ctx, str_copy, destination, first);
    call_game(rdram, ctx, str_concat, destination, second);
}

// str_compare(a, b) -> 0 when both have the same length and bytes, else 1.
extern "C" void str_compare(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t a = a0(ctx);
    const uint32_t b = a1(ctx);
    const uint32_t length = length_of(rdram, ctx, a);
    if (length != length_of(rdram, ctx, b)) {
        return_u32(ctx, 1);
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        if (read_u8(rdram, a + i) != read_u8(rdram, b + i)) {
            return_u32(ctx, 1);
            return;
        }
    }
    return_u32(ctx, 0);
}

// str_toupper(string): every byte above 0x60 lowered by 0x20 in place (so the
// bytes 0x7B to 0xFF move too).
extern "C" void str_toupper(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t string = a0(ctx);
    const uint32_t length = length_of(rdram, ctx, string);
    for (uint32_t i = 0; i < length; i++) {
        const uint8_t byte = read_u8(rdram, string + i);
        if (byte > 0x60) {
            write_u8(rdram, string + i, static_cast<uint8_t>(byte - 0x20));
        }
    }
}
