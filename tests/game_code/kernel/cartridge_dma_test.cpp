/*
 * Tests the kernel's cartridge DMA: dma_read copies a span of the ROM image into guest memory and
 * takes its completion off the DMA queue, while dma_read_noblock leaves the completion for the
 * next blocking read to drain.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex/cartridge.h"
#include "morvex_test/cartridge_builder.h"
#include "morvex_test/guest_memory.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;

TEST(CartridgeDma, ReadsPlaceRomBytesInGuestOrder) {
    morvex::test::Rdram memory;
    morvex::test::CartridgeBuilder cartridge(0x200000);
    // The assertions below rely on the ROM byte at 0x123451 + i being 0x10 + 7i.
    cartridge.pattern(0x123451, 0x41, 0x10);
    std::vector<uint8_t> image = cartridge.bytes();
    morvex::set_rom_contents(std::move(image));
    tessavarine::set_main_thread();
    osCreateMesgQueue(memory.base(), dma_queue.address, 0x8005AE70u, 1);
    auto ctx = morvex::test::make_context();

    // A sentinel at 0x80300001 + 0x3F, the first byte past the destination.
    memory.set_u32(0x80300040u, 0xEEEEEEEEu);
    CallArguments(memory.base(), ctx.get()).u32(0x123451).u32(0x80300001u).u32(0x3F);
    dma_read(memory.base(), ctx.get());
    std::vector<uint8_t> out(0x3F);
    memory.read_bytes(0x80300001u, out);
    for (uint32_t i = 0; i < out.size(); i++) ASSERT_EQ(out[i], static_cast<uint8_t>(0x10 + i * 7)) << i;
    EXPECT_EQ(memory.u32(0x80300040u), 0xEEEEEEEEu) << "nothing past the size";
    // The word at offset 8 of the queue is read as its count of waiting messages.
    EXPECT_EQ(memory.u32(dma_queue.address + 8), 0u) << "the completion was taken";

    // Without waiting, the completion stays on the DMA queue for the caller;
    // the next blocking read drains it first.
    CallArguments(memory.base(), ctx.get()).u32(0x123451).u32(0x80310000u).u32(8);
    dma_read_noblock(memory.base(), ctx.get());
    EXPECT_EQ(memory.u8(0x80310000u), 0x10u);
    tessavarine::dequeue_external_messages(memory.base());
    EXPECT_EQ(memory.u32(dma_queue.address + 8), 1u);
    // 0x123459 is 8 bytes further on, so its byte is 0x10 + 8 * 7 = 0x48.
    CallArguments(memory.base(), ctx.get()).u32(0x123459).u32(0x80320000u).u32(4);
    dma_read(memory.base(), ctx.get());
    EXPECT_EQ(memory.u8(0x80320000u), static_cast<uint8_t>(0x10 + 8 * 7));
    EXPECT_EQ(memory.u32(dma_queue.address + 8), 0u);
}

} // namespace
} // namespace quellmar
