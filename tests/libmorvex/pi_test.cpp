/*
 * Tests the PI and EPI DMA entry points against a 0x2000-byte ROM whose byte i is i*7+3. Each test
 * builds guest calls by hand in O32 form, with registers in ctx_ and further arguments on the
 * guest stack or in an I/O message in rdram_. It then counts completion messages in the queue at
 * `queue`. Transfers that move nothing still post a completion, while unsupported uses end the
 * process.
 */
#include <gtest/gtest.h>

#include "morvex/cartridge.h"
#include "morvex/pi.h"
#include "morvex/save_memory.h"
#include "morvex_test/guest_memory.h"
#include "morvex_test/temp_folder.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/message_queue.h"

namespace morvex::test {
namespace {

constexpr uint32_t queue = 0x80500000u;
constexpr uint32_t stack = 0x80400000u;
constexpr uint32_t io_message = 0x80600000u;

class PiDma : public ::testing::Test {
protected:
    void SetUp() override {
        tessavarine::error_handling::set_headless(true);
        std::vector<uint8_t> rom(0x2000);
        for (size_t i = 0; i < rom.size(); i++) rom[i] = static_cast<uint8_t>(i * 7 + 3);
        // rom is moved into set_rom_contents below, so rom_ keeps a copy for comparing moved
        // bytes.
        rom_ = rom;
        set_rom_contents(std::move(rom));
        // The queue's 8-slot message buffer starts at queue+0x100, and the first slot is checked
        // in the read test.
        osCreateMesgQueue(rdram_.base(), queue, queue + 0x100, 8);
        ctx_->r29 = sext32(stack);
        tessavarine::dequeue_external_messages(rdram_.base()); // leftovers of earlier tests
        // completions reads the word at queue+8 as the message count. Zeroing it after the drain
        // starts each test at 0.
        rdram_.set_u32(queue + 8, 0);
    }
    uint32_t completions() {
        // Delivers posted messages into the queue first, so the count includes transfers finished
        // since the last check.
        tessavarine::dequeue_external_messages(rdram_.base());
        return rdram_.u32(queue + 8);
    }
    // O32 passes the first four arguments in r4 to r7 and the rest from sp+0x10. So the RAM
    // address, length and queue go on the stack, and r4 and r5 are left unset.
    void pi_start_dma(uint32_t direction, uint32_t device, uint32_t ram, uint32_t length) {
        ctx_->r6 = direction;
        ctx_->r7 = device;
        rdram_.set_u32(stack + 0x10, ram);
        rdram_.set_u32(stack + 0x14, length);
        rdram_.set_u32(stack + 0x18, queue);
        osPiStartDma_morvex(rdram_.base(), ctx_.get());
    }
    // The message carries the queue at +4, the RAM address at +8, the device offset at +0xC and
    // the length at +0x10. Addresses are sign-extended as 64-bit registers hold them.
    void epi_start_dma(uint32_t handle, uint32_t direction, uint32_t device, uint32_t ram, uint32_t length) {
        rdram_.set_u32(io_message + 4, queue);
        rdram_.set_u32(io_message + 8, ram);
        rdram_.set_u32(io_message + 0xC, device);
        rdram_.set_u32(io_message + 0x10, length);
        ctx_->r4 = sext32(handle);
        ctx_->r5 = sext32(io_message);
        ctx_->r6 = direction;
        osEPiStartDma_morvex(rdram_.base(), ctx_.get());
    }

    std::vector<uint8_t> rom_;
    Rdram rdram_;
    std::unique_ptr<morvex_context> ctx_ = make_context();
};

TEST_F(PiDma, CartridgeHandles) {
    osCartRomInit_morvex(rdram_.base(), ctx_.get());
    // The handle's address comes back sign-extended in r2.
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFF80800000ull);
    EXPECT_EQ(rdram_.u8(0x80800004u), 0);
    EXPECT_EQ(rdram_.u32(0x8080000Cu), 0xB0000000u);
    osDriveRomInit_morvex(rdram_.base(), ctx_.get());
    // The drive handle sits 0x5C after the cart handle and has the same layout. Later tests write
    // the word at +0xC by hand to pick the region a transfer reads from.
    EXPECT_EQ(ctx_->r2, 0xFFFFFFFF8080005Cull);
    EXPECT_EQ(rdram_.u8(0x80800060u), 1);
    EXPECT_EQ(rdram_.u32(0x80800068u), 0xA6000000u);
}

TEST_F(PiDma, ReadsMoveRomBytesThroughTheByteMappingAndComplete) {
    // Five bytes go to an odd address: each lands at its own byte address, and the byte after
    // stays 0.
    pi_start_dma(0, 0x00000001u, 0x80100001u, 5);
    for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(rdram_.u8(0x80100001u + i), rom_[1 + i]);
    EXPECT_EQ(rdram_.u8(0x80100006u), 0);
    EXPECT_EQ(completions(), 1u);
    EXPECT_EQ(rdram_.u32(queue + 0x100), 0u) << "the completion message is 0";

    osCartRomInit_morvex(rdram_.base(), ctx_.get());
    // Through the cart handle, device offset 0x100 reads ROM from offset 0x100.
    epi_start_dma(0x80800000u, 0, 0x100, 0x80110000u, 8);
    EXPECT_EQ(rdram_.u8(0x80110000u), rom_[0x100]);
    EXPECT_EQ(rdram_.u8(0x80110007u), rom_[0x107]);
    EXPECT_EQ(completions(), 2u);

    ctx_->r4 = sext32(0x80800000u);
    ctx_->r5 = 0;
    ctx_->r6 = sext32(0x80120000u);
    // Reads one word from device offset 0 into the address in r6, assembled big-endian from the
    // first four ROM bytes.
    osEPiReadIo_morvex(rdram_.base(), ctx_.get());
    EXPECT_EQ(rdram_.u32(0x80120000u), (uint32_t{rom_[0]} << 24) | (rom_[1] << 16) | (rom_[2] << 8) | rom_[3]);
}

TEST_F(PiDma, DeviceAddressesAlwaysMeanTheCartridge) {
    // 0x08000000 is ROM offset 0x08000000 here, not SRAM (which this save type
    // would refuse): past this ROM's end, so nothing moves, but it completes.
    rdram_.set_u32(0x80100000u, 0x12345678u);
    pi_start_dma(0, 0x08000000u, 0x80100000u, 4);
    EXPECT_EQ(rdram_.u32(0x80100000u), 0x12345678u);
    EXPECT_EQ(completions(), 1u);
}

TEST_F(PiDma, ReadsPastTheRomEndAreBounded) {
    rdram_.set_u32(0x80100000u, 0xAAAAAAAAu);
    rdram_.set_u32(0x80100004u, 0xBBBBBBBBu);
    // The ROM ends at 0x2000, so only the 4 bytes from 0x1FFC of the 0x10000 asked for are copied,
    // and the next word keeps its marker.
    pi_start_dma(0, 0x1FFC, 0x80100000u, 0x10000);
    EXPECT_EQ(rdram_.u8(0x80100000u), rom_[0x1FFC]);
    EXPECT_EQ(rdram_.u32(0x80100004u), 0xBBBBBBBBu);
    EXPECT_EQ(completions(), 1u);
}

TEST_F(PiDma, UnknownRegionWarnsAndStillCompletes) {
    osCartRomInit_morvex(rdram_.base(), ctx_.get());
    // The handle passed below is 0xC before this address, so its +0xC word is this value.
    rdram_.set_u32(0x80700000u, 0x05000000u); // a handle based in the unknown region
    testing::internal::CaptureStderr();
    epi_start_dma(0x80700000u - 0xC, 0, 0, 0x80100000u, 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[WARN] PI DMA read from unknown region, phys address 0x05000000\n");
    EXPECT_EQ(completions(), 1u) << "a game waiting for this transfer must not wait forever";
}

TEST_F(PiDma, SramTransfersUseTheSaveBuffer) {
    TempFolder data;
    register_config_path(data.path());
    set_current_game(u8"pi.test");
    set_save_type(SaveType::Sram);
    tessavarine::init_saving(rdram_.base());
    rdram_.set_u32(0x80100000u, 0xDEADBEEFu);
    rdram_.set_u32(0x80700000u + 0xC, 0x08000000u);
    // A base of 0x08000000 sends transfers to SRAM. Direction 1 writes RAM into SRAM offset 0x10,
    // and direction 0 then reads it back elsewhere.
    epi_start_dma(0x80700000u, 1, 0x10, 0x80100000u, 4);
    epi_start_dma(0x80700000u, 0, 0x10, 0x80200000u, 4);
    EXPECT_EQ(rdram_.u32(0x80200000u), 0xDEADBEEFu);
    // Past the 32 KiB of SRAM: refused, the destination keeps its bytes.
    rdram_.set_u32(0x80200000u, 0x11111111u);
    // 0x7FFE plus 4 bytes runs past 0x8000.
    epi_start_dma(0x80700000u, 0, 0x7FFE, 0x80200000u, 4);
    EXPECT_EQ(rdram_.u32(0x80200000u), 0x11111111u);
    // The refused transfer still completes, so the count is 3.
    EXPECT_EQ(completions(), 3u);
    tessavarine::flush_saving();
}

TEST_F(PiDma, FatalCases) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With no save type set, a transfer through an SRAM-based handle is fatal.
    set_save_type(SaveType::None);
    rdram_.set_u32(0x80700000u + 0xC, 0x08000000u);
    EXPECT_EXIT(epi_start_dma(0x80700000u, 0, 0, 0x80100000u, 4), ::testing::ExitedWithCode(1),
                "Attempted to use SRAM saving with other save type\n");
    // Direction 1 asks to write to ROM.
    EXPECT_EXIT(pi_start_dma(1, 0, 0x80100000u, 4), ::testing::ExitedWithCode(1), "ROM DMA write unimplemented\n");
    EXPECT_EXIT(osPiRawStartDma_morvex(rdram_.base(), ctx_.get()), ::testing::ExitedWithCode(1),
                "^Stub `osPiRawStartDma_morvex` function called!\nMost games do not call this function directly");
    EXPECT_EXIT(osEPiRawStartDma_morvex(rdram_.base(), ctx_.get()), ::testing::ExitedWithCode(1),
                "bye and good luck!\n");
}

} // namespace
} // namespace morvex::test
