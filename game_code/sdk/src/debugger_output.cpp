// The remote-debugger output path. Packets are four bytes: type in bits 7..6
// and byte count in bits 1..0 of the first byte, up to three characters after
// it. Such packets go to a development board register outside RDRAM, which
// only exists on a development kit; here no board is attached, so a packet is
// built and then dropped, and the board's acknowledge is not waited for (it
// would never come). The permission word keeps the game's bookkeeping.

#include "game_common/call.h"
#include "game_common/memory.h"
#include "game_sdk/functions.h"
#include "game_sdk/memory_map.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;

namespace {

constexpr uint32_t packet_type_data = 2;

uint32_t build_packet(uint8_t* rdram, uint32_t type, uint32_t chars, uint32_t count) {
    uint32_t packet = ((type & 3u) << 30) | ((count & 3u) << 24);
    for (uint32_t i = 0; i < count && i < 3; i++) {
        packet |= static_cast<uint32_t>(read_u8(rdram, chars + i)) << (16 - 8 * i);
    }
    return packet;
}

// The development board is absent: the packet has nowhere to go.
void send_to_board(uint32_t) {}

} // namespace

// __osAtomicDec(address): with interrupts off, decrements a non-zero word and
// returns 1, or returns 0 for a zero word.
extern "C" void __osAtomicDec(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t address = a0(ctx);
    const uint32_t mask = call_game(rdram, ctx, __osDisableInt_morvex);
    const uint32_t value = read_u32(rdram, address);
    if (value != 0) {
        write_u32(rdram, address, value - 1);
    }
    call_game(rdram, ctx, __osRestoreInt_morvex, mask);
    return_u32(ctx, value != 0 ? 1 : 0);
}

// __osSyncPutChars(type, n, chars): one packet under the write permission. On a
// development kit the routine spins until the permission is free; here nothing
// else ever returns it, so a packet that finds it taken is dropped instead of
// hanging the calling thread.
extern "C" void __osSyncPutChars(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t type = a0(ctx);
    const uint32_t count = a1(ctx);
    const uint32_t chars = a2(ctx);
    if (call_game(rdram, ctx, __osAtomicDec, sdk::debugger_write_permission.address) == 0) {
        return;
    }
    const uint32_t mask = call_game(rdram, ctx, __osDisableInt_morvex);
    send_to_board(build_packet(rdram, type, chars, count));
    call_game(rdram, ctx, __osRestoreInt_morvex, mask);
    write(rdram, sdk::debugger_write_permission, read(rdram, sdk::debugger_write_permission) + 1);
}

// func_80045138(chars, n): one data packet of n (1..3) bytes.
extern "C" void func_80045138(uint8_t* rdram, morvex_context* ctx) {
    send_to_board(build_packet(rdram, packet_type_data, a0(ctx), a1(ctx)));
}

// func_800451F8(chars, n): packets of three bytes, then one of n mod 3.
extern "C" void func_800451F8(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t chars = a0(ctx);
    const uint32_t count = a1(ctx);
    if (read(rdram, sdk::debugger_write_permission) == 0) {
        write(rdram, sdk::debugger_write_permission, 1);
    }
    GuestFrame frame(ctx, 0x20);
    uint32_t sent = 0;
    for (; count - sent >= 3; sent += 3) {
        CallArguments(rdram, ctx).u32(chars + sent).u32(3);
        func_80045138(rdram, ctx);
    }
    if (count % 3 != 0) {
        CallArguments(rdram, ctx).u32(chars + sent).u32(count % 3);
        func_80045138(rdram, ctx);
    }
}

// func_800452D0: sends the memory the command buffer names (address at +1 and
// size at +5, both unaligned big-endian words).
extern "C" void func_800452D0(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x20);
    CallArguments(rdram, ctx).u32(sdk::debugger_command.address + 1);
    func_800450E0(rdram, ctx);
    const uint32_t address = result_u32(ctx);
    CallArguments(rdram, ctx).u32(sdk::debugger_command.address + 5);
    func_800450E0(rdram, ctx);
    const uint32_t size = result_u32(ctx);
    CallArguments(rdram, ctx).u32(address).u32(size);
    func_800451F8(rdram, ctx);
}

// func_8004531C: sends the 400-byte register block.
extern "C" void func_8004531C(uint8_t* rdram, morvex_context* ctx) {
    GuestFrame frame(ctx, 0x18);
    CallArguments(rdram, ctx).u32(sdk::debugger_register_block.address).u32(sdk::debugger_register_block.size);
    func_800451F8(rdram, ctx);
}
