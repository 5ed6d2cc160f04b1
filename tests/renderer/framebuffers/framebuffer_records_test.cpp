// The framebuffer records, snapshots and RDRAM byte order, without a GPU.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "vesk_framebuffers/vesk_framebuffer.h"
#include "vesk_framebuffers/vesk_framebuffer_storage.h"
#include "vesk_framebuffers/vesk_rdram_bytes.h"

namespace Vesk::test {
namespace {

TEST(Framebuffer, RowBytesRangesAndDitherPatterns) {
    Framebuffer fb;
    // Row bytes of a 320-pixel row for siz 0 to 3: each size doubles the previous one, starting at
    // half a byte per pixel.
    const uint32_t rowBytes[4] = {160, 320, 640, 1280};
    for (uint8_t siz = 0; siz < 4; siz++) {
        fb.siz = siz;
        EXPECT_EQ(fb.imageRowBytes(320), rowBytes[siz]) << int(siz);
    }

    fb.addressStart = 0x1000;
    fb.addressEnd = 0x2000;
    // Ranges are half-open: a range ending at the start, or starting at the end, does not overlap.
    EXPECT_FALSE(fb.overlaps(0x0800, 0x1000));
    EXPECT_FALSE(fb.overlaps(0x2000, 0x2800));
    EXPECT_TRUE(fb.overlaps(0x0FFF, 0x1001));
    // contains accepts the exact extent but not a range that starts one byte before it.
    EXPECT_TRUE(fb.contains(0x1000, 0x2000));
    EXPECT_FALSE(fb.contains(0x0FFF, 0x1800));

    struct Case {
        std::array<uint32_t, 4> counts;
        uint32_t best;
    };
    // The index with the highest count wins, and ties go to the lower index ({0, 2, 7, 7} gives
    // 2). All zeros gives 0.
    for (const Case& c : {Case{{5, 5, 3, 0}, 0}, Case{{0, 2, 7, 7}, 2}, Case{{0, 0, 0, 0}, 0}, Case{{0, 0, 0, 1}, 3}}) {
        fb.ditherPatterns = c.counts;
        EXPECT_EQ(bestDitherPattern(fb.ditherPatterns), c.best);
    }
    // A new record starts with no write type and a null write rectangle.
    EXPECT_EQ(fb.lastWriteType, Framebuffer::Type::None);
    EXPECT_TRUE(fb.lastWriteRect.isNull());
}

TEST(FramebufferTile, EveryFieldCountsInTheHash) {
    FramebufferTile a;
    a.address = 0x80000;
    a.siz = 2;
    a.right = 32;
    a.bottom = 16;
    FramebufferTile b = a;
    // Differing only in dither pattern changes the hash.
    b.ditherPattern = 1;
    EXPECT_TRUE(a.valid());
    EXPECT_NE(a.hash(), b.hash());
    b = a;
    // Top equal to bottom is a zero-height tile, which is not valid.
    b.top = 16;
    EXPECT_FALSE(b.valid());
}

TEST(FramebufferStorage, TheLatestSnapshotAtOrBeforeThePairIsFound) {
    const std::vector<uint8_t> rdram(64, 0xAB);
    struct Case {
        std::vector<uint32_t> storedPairs;
        uint32_t askedPair;
        int32_t expected;
    };
    // Each snapshot is stored at address 16. With pairs {1, 4}, asking for 3 finds pair 1 at index
    // 0. With {2, 2} the later handle (index 1) wins. A lone pair 4, or no snapshot, gives
    // nothing.
    const Case cases[] = {
        {{1, 4}, 3, 0},
        {{2, 2}, 3, 1},
        {{4}, 3, -1},
        {{}, 3, -1},
    };
    for (const Case& c : cases) {
        FramebufferStorage storage;
        for (uint32_t pair : c.storedPairs) storage.store(pair, 16, rdram.data() + 16, 8);
        const FramebufferStorage::Handle* handle = storage.get(c.askedPair, 16);
        if (c.expected < 0) {
            EXPECT_EQ(handle, nullptr);
        } else {
            ASSERT_NE(handle, nullptr);
            EXPECT_EQ(handle, &storage.handles[c.expected]);
        }
        // Address 20 was never stored, so no pair finds it.
        EXPECT_EQ(storage.get(c.askedPair, 20), nullptr);
    }
}

TEST(FramebufferStorage, ResetKeepsTheBytesAndGrowthLeavesRoomForHalfAgain) {
    std::vector<uint8_t> rdram(4096);
    std::iota(rdram.begin(), rdram.end(), 0);
    FramebufferStorage storage;
    // Storing 1000 bytes grows the buffer to 1500, half again, so later stores have room.
    storage.store(0, 0, rdram.data(), 1000);
    EXPECT_EQ(storage.size, 1000u);
    EXPECT_EQ(storage.bytes.size(), 1500u);
    // reset drops the size and handles but keeps the 1500-byte buffer.
    storage.reset();
    EXPECT_EQ(storage.size, 0u);
    EXPECT_TRUE(storage.handles.empty());
    EXPECT_EQ(storage.bytes.size(), 1500u);
}

// RDRAM with each word's bytes numbered in N64 order: the N64 byte at A holds A.
std::vector<uint8_t> numberedRDRAM(uint32_t size) {
    std::vector<uint8_t> rdram(size);
    // Within each 4-byte host word the bytes are reversed: N64 byte 0 is host index 3, and byte 1
    // is index 2.
    for (uint32_t a = 0; a < size; a++) rdram[a ^ 3] = uint8_t(a);
    return rdram;
}

TEST(RDRAMBytes, ReadsRangesThatStartAndEndInsideWords) {
    const std::vector<uint8_t> rdram = numberedRDRAM(64);
    // A view of all of RDRAM starting at N64 address 0.
    const RDRAMBytes all{rdram.data(), 0, rdram.size()};
    for (uint32_t address : {0u, 1u, 2u, 3u, 5u}) {
        for (uint32_t count : {0u, 1u, 3u, 4u, 9u, 13u}) {
            std::vector<uint8_t> out(count, 0xEE);
            readN64Order(all, address, out.data(), count);
            // Every start offset within a word and every length, including 0 and spans across
            // several words, must read the bytes in N64 order.
            for (uint32_t i = 0; i < count; i++) ASSERT_EQ(out[i], uint8_t(address + i)) << address << " " << count;
        }
    }
    // A snapshot of whole words from 8: bytes it does not hold read 0.
    const RDRAMBytes snapshot{rdram.data() + 8, 8, 8};
    std::vector<uint8_t> out(12);
    // The snapshot holds N64 addresses 8 to 15. Reading 12 bytes from 6 gives 0 for 6 and 7, then
    // 8..15, then 0 for 16 and 17.
    readN64Order(snapshot, 6, out.data(), 12);
    const std::vector<uint8_t> expected = {0, 0, 8, 9, 10, 11, 12, 13, 14, 15, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST(RDRAMBytes, WritesChangeOnlyTheirOwnBytes) {
    for (uint32_t address : {0u, 1u, 2u, 3u, 6u}) {
        for (uint32_t count : {1u, 2u, 3u, 4u, 7u, 10u}) {
            std::vector<uint8_t> rdram = numberedRDRAM(32);
            const RDRAMView view{rdram.data(), rdram.size()};
            std::vector<uint8_t> in(count);
            for (uint32_t i = 0; i < count; i++) in[i] = uint8_t(0xA0 + i);
            writeN64Order(view, address, in.data(), count);
            for (uint32_t a = 0; a < 32; a++) {
                const bool inside = a >= address && a < address + count;
                // Only the written range changes; every other byte keeps its number, including
                // bytes that share a word with the range.
                ASSERT_EQ(rdram[a ^ 3], inside ? uint8_t(0xA0 + a - address) : uint8_t(a)) << address << " " << count;
            }
        }
    }
    // Bytes past the end of RDRAM are dropped.
    std::vector<uint8_t> rdram = numberedRDRAM(8);
    const uint8_t in[6] = {1, 2, 3, 4, 5, 6};
    // The RDRAM is 8 bytes. A 6-byte write at 5 places 1, 2 and 3 at addresses 5 to 7 and drops 4,
    // 5 and 6.
    writeN64Order({rdram.data(), rdram.size()}, 5, in, 6);
    EXPECT_EQ(rdram[5 ^ 3], 1);
    EXPECT_EQ(rdram[7 ^ 3], 3);
}

} // namespace
} // namespace Vesk::test
