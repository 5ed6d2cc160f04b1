// Cartridge reads through the SDK's PI DMA: the blocking one waits for its
// completion on the DMA queue, the other leaves that to the caller.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex/pi.h"
#include "morvex_abi/ultra.h"
#include "tessavarine/sdk_entry_points.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace ultra = morvex::ultra;

namespace {

constexpr uint32_t dma_priority = 0;

// The arguments follow osPiStartDma's order: message block, priority, read direction, cartridge
// address, RAM address, size and completion queue.
void start_read(uint8_t* rdram, morvex_context* ctx, uint32_t rom, uint32_t destination, uint32_t size) {
    GuestFrame frame(ctx, 0x20);
    CallArguments(rdram, ctx)
        .u32(dma_io_message.address)
        .u32(dma_priority)
        .u32(ultra::pi_read)
        .u32(rom)
        .u32(destination)
        .u32(size)
        .u32(dma_queue.address);
    osPiStartDma_morvex(rdram, ctx);
}

// The data cache is invalidated from address 0 over 0x3FFFFF bytes, not just over the destination.
void invalidate(uint8_t* rdram, morvex_context* ctx) { call_game(rdram, ctx, osInvalDCache_morvex, 0, 0x3FFFFF); }

} // namespace

extern "C" void dma_read(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t rom = a0(ctx);
    const uint32_t destination = a1(ctx);
    const uint32_t size = a2(ctx);
    // Writing dirty lines back first keeps them from being evicted over the data the DMA brings
    // in.
    call_game(rdram, ctx, osWritebackDCacheAll_morvex);
    // Pending messages are drained without blocking, so the blocking receive below waits for this
    // read's completion and not an older one.
    while (static_cast<int32_t>(call_game(rdram, ctx, osRecvMesg_morvex, dma_queue.address, 0, ultra::mesg_noblock)) !=
           ultra::no_message) {}
    start_read(rdram, ctx, rom, destination, size);
    call_game(rdram, ctx, osRecvMesg_morvex, dma_queue.address, 0, ultra::mesg_block);
    invalidate(rdram, ctx);
}

extern "C" void dma_read_noblock(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t rom = a0(ctx);
    const uint32_t destination = a1(ctx);
    const uint32_t size = a2(ctx);
    call_game(rdram, ctx, osWritebackDCacheAll_morvex);
    // There is no drain and no wait; the completion message is left on dma_queue for the caller.
    start_read(rdram, ctx, rom, destination, size);
    invalidate(rdram, ctx);
}
