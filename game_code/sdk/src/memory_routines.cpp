// The game's memory and string routines. They work byte by byte on guest
// memory (through the byte mapping), so overlapping copies behave exactly as the
// game's loops do.

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_sdk/functions.h"

using namespace quellmar;

// memcpy(dst, src, n) -> dst: forward, one byte at a time.
extern "C" void memcpy_morvex(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t dst = a0(ctx);
    const uint32_t src = a1(ctx);
    const uint32_t count = a2(ctx);
    for (uint32_t i = 0; i < count; i++) {
        write_u8(rdram, dst + i, read_u8(rdram, src + i));
    }
    return_u32(ctx, dst);
}

// strlen(s): bytes before the terminating 0.
extern "C" void strlen_morvex(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t s = a0(ctx);
    uint32_t length = 0;
    while (read_u8(rdram, s + length) != 0) {
        length++;
    }
    return_u32(ctx, length);
}

// strchr(s, c): the first byte equal to c's low byte, or 0; a search for 0
// finds the terminator.
extern "C" void strchr_morvex(uint8_t* rdram, morvex_context* ctx) {
    uint32_t s = a0(ctx);
    const uint8_t wanted = static_cast<uint8_t>(a1(ctx));
    for (;; s++) {
        const uint8_t byte = read_u8(rdram, s);
        if (byte == wanted) {
            return_u32(ctx, s);
            return;
        }
        if (byte == 0) {
            return_u32(ctx, 0);
            return;
        }
    }
}

// _bzero(p, len): leading bytes up to a word boundary, whole words, trailing
// bytes; a length of zero or less clears nothing.
extern "C" void _bzero(uint8_t* rdram, morvex_context* ctx) {
    uint32_t p = a0(ctx);
    const int32_t length = static_cast<int32_t>(a1(ctx));
    if (length <= 0) {
        return;
    }
    const uint32_t end = p + static_cast<uint32_t>(length);
    for (; p != end && (p & 3) != 0; p++) {
        write_u8(rdram, p, 0);
    }
    for (; end - p >= 4; p += 4) {
        write_u32(rdram, p, 0);
    }
    for (; p != end; p++) {
        write_u8(rdram, p, 0);
    }
}

// _bcopy(src, dst, len) -> dst: backwards when dst lies inside the source range,
// so an overlapping upward move keeps every byte; forwards otherwise.
extern "C" void _bcopy(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t src = a0(ctx);
    const uint32_t dst = a1(ctx);
    const int32_t length = static_cast<int32_t>(a2(ctx));
    return_u32(ctx, dst);
    if (length <= 0 || src == dst) {
        return;
    }
    const uint32_t count = static_cast<uint32_t>(length);
    if (dst - src < count) {
        for (uint32_t i = count; i-- > 0;) {
            write_u8(rdram, dst + i, read_u8(rdram, src + i));
        }
    } else {
        for (uint32_t i = 0; i < count; i++) {
            write_u8(rdram, dst + i, read_u8(rdram, src + i));
        }
    }
}

// u32_to_string(value, address): four big-endian bytes at any alignment.
extern "C" void u32_to_string(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t value = a0(ctx);
    const uint32_t address = a1(ctx);
    for (uint32_t i = 0; i < 4; i++) {
        write_u8(rdram, address + i, static_cast<uint8_t>(value >> (24 - 8 * i)));
    }
}

// The reverse: four big-endian bytes from any alignment.
extern "C" void func_800450E0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t address = a0(ctx);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; i++) {
        value = (value << 8) | read_u8(rdram, address + i);
    }
    return_u32(ctx, value);
}
