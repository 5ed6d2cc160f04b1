// The framebuffer manager's bookkeeping, without a GPU: lookup and extents,
// RDRAM tracking, write timestamps, tile-copy ids and the framebuffer tiles
// that texture loads read.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <xxhash.h>

#include "vesk_framebuffers/vesk_framebuffer_manager.h"

namespace Vesk::test {
namespace {

class FramebufferManagerTest : public ::testing::Test {
protected:
    FramebufferManager manager{nullptr, nullptr, nullptr};
};

TEST_F(FramebufferManagerTest, GetKeepsTheLargerHeightUntilTheFormatChanges) {
    // The first request creates the record, so both change flags are set. With siz 2 a 320-pixel
    // row is 640 bytes, so the end is 0x80000 + 240 * 640.
    Framebuffer* fb = manager.getFramebuffer(0x80000, 2, 320, 240);
    EXPECT_TRUE(fb->widthChanged);
    EXPECT_TRUE(fb->sizChanged);
    EXPECT_EQ(fb->addressEnd, 0x80000u + 240 * 640);
    fb->readHeight = 240;

    // Same width and size but a smaller height: the record keeps height 240 and the readHeight set
    // above, and neither change flag is raised.
    fb = manager.getFramebuffer(0x80000, 2, 320, 100);
    EXPECT_FALSE(fb->widthChanged);
    EXPECT_FALSE(fb->sizChanged);
    EXPECT_EQ(fb->height, 240u);
    EXPECT_EQ(fb->readHeight, 240u);

    // A new width (160) is a change: the height now follows the request (100), readHeight drops to
    // 0, and the end is recomputed from 100 rows of 320 bytes.
    fb = manager.getFramebuffer(0x80000, 2, 160, 100);
    EXPECT_TRUE(fb->widthChanged);
    EXPECT_EQ(fb->height, 100u);
    EXPECT_EQ(fb->readHeight, 0u);
    EXPECT_EQ(fb->addressEnd, 0x80000u + 100 * 320);

    // After the tracking reset the height follows the next request again.
    manager.resetTracking();
    // Until resetTracking the taller height would have been kept; afterwards the 50-row request
    // shrinks the record to 50 rows.
    fb = manager.getFramebuffer(0x80000, 2, 160, 50);
    EXPECT_EQ(fb->height, 50u);
    // find matches a framebuffer's start address exactly. 0x80002 lies inside the image but is not
    // a start, so it finds nothing.
    EXPECT_EQ(manager.find(0x80000), fb);
    EXPECT_EQ(manager.find(0x80002), nullptr);

    // An extent past 4 GiB stays within 32 bits.
    EXPECT_EQ(manager.getFramebuffer(0xFFFFF000, 3, 4096, 4096)->addressEnd, 0xFFFFFFFFu);
}

TEST_F(FramebufferManagerTest, WriteTimestampsCountFromOneAndTheMostRecentOverlapWins) {
    // The counter starts at 1 and each call returns the next value, so 0 is never handed out as a
    // timestamp.
    EXPECT_EQ(manager.nextWriteTimestamp(), 1u);
    EXPECT_EQ(manager.nextWriteTimestamp(), 2u);
    EXPECT_EQ(manager.nextWriteTimestamp(), 3u);

    // Each image covers 240 * 640 bytes. a spans 0x10000 to 0x35800 and b spans 0x20000 to
    // 0x45800, so the two overlap.
    Framebuffer* a = manager.getFramebuffer(0x10000, 2, 320, 240);
    Framebuffer* b = manager.getFramebuffer(0x20000, 2, 320, 240);
    a->lastWriteTimestamp = 5;
    b->lastWriteTimestamp = 7;
    // Both overlap [0x10000, 0x40000), and b wins with timestamp 7 over 5. The second range
    // touches only a. The third range ends exactly where a starts, so nothing overlaps it.
    EXPECT_EQ(manager.findMostRecentContaining(0x10000, 0x40000), b);
    EXPECT_EQ(manager.findMostRecentContaining(0x10000, 0x10002), a);
    EXPECT_EQ(manager.findMostRecentContaining(0x00000, 0x10000), nullptr);

    // The range overlaps both records, but only the other one (b) gets rdramChanged. The
    // framebuffer passed in is left unmarked.
    manager.changeRAM(a, 0x1F000, 0x21000);
    EXPECT_FALSE(a->rdramChanged);
    EXPECT_TRUE(b->rdramChanged);
}

TEST_F(FramebufferManagerTest, CheckRAMReportsChangedBytesInsideRDRAMOnly) {
    std::vector<uint8_t> rdram(0x40000, 0);
    const RDRAMView view{rdram.data(), rdram.size()};
    Framebuffer* fb = manager.getFramebuffer(0x10000, 2, 16, 4);
    fb->ramBytes = 16 * 4 * 2;
    // This image starts 0x100 bytes before the end of the 0x40000-byte RDRAM and runs well past
    // it. It must never appear in the changed list.
    Framebuffer* outside = manager.getFramebuffer(0x3FF00, 2, 320, 240);
    outside->ramBytes = 320 * 240 * 2;
    Framebuffer* empty = manager.getFramebuffer(0x20000, 2, 320, 240);
    // A record with no bytes to track is never reported either.
    empty->ramBytes = 0;

    // Each tracked record's hash is XXH3 over its ramBytes at its start address in the view.
    manager.hashTracking(view);
    EXPECT_EQ(fb->ramHash, XXH3_64bits(rdram.data() + 0x10000, fb->ramBytes));
    std::vector<FramebufferRecord*> changed;
    // With the last argument true, the check stores the hashes it computes. A check with false
    // only compares, as the sequence below shows.
    manager.checkRAM(view, changed, true);
    EXPECT_TRUE(changed.empty());

    // Byte 5 lies inside fb's 128 tracked bytes.
    rdram[0x10005] = 1;
    // The list is refilled on every call rather than appended to, so it never grows past one entry
    // here.
    manager.checkRAM(view, changed, false);
    EXPECT_EQ(changed, std::vector<FramebufferRecord*>{fb});
    // A false check leaves the stored hash alone, so the same change is reported again.
    manager.checkRAM(view, changed, false);
    EXPECT_EQ(changed.size(), 1u);
    // A true check still reports fb but stores the new hash, so the next false check finds
    // nothing.
    manager.checkRAM(view, changed, true);
    EXPECT_EQ(changed.size(), 1u);
    manager.checkRAM(view, changed, false);
    EXPECT_TRUE(changed.empty());

    FramebufferStorage storage;
    // Only fb gets a snapshot handle; the out-of-range and empty records get none. The handle
    // keeps the pair index given, 3.
    manager.storeRAM(storage, view, 3);
    ASSERT_EQ(storage.handles.size(), 1u);
    EXPECT_EQ(storage.handles[0].address, 0x10000u);
    EXPECT_EQ(storage.handles[0].pairIndex, 3u);

    // Discards go by start address: 0x12345 matches no record and is skipped, and the record at
    // 0x20000 stays.
    manager.performDiscards({0x10000, 0x12345});
    EXPECT_EQ(manager.find(0x10000), nullptr);
    EXPECT_NE(manager.find(0x20000), nullptr);
}

TEST_F(FramebufferManagerTest, TileCopyIdsAreReusedBySizeOnceAFrameStarts) {
    // Ids count from 1, and two requests of the same size in one frame get distinct copies.
    const uint64_t first = manager.findTileCopyId(100, 40);
    const uint64_t second = manager.findTileCopyId(100, 40);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    // The set-up sized the first copy's texture at scale 1.
    manager.tileCopies[first].textureWidth = 128;
    manager.tileCopies[first].textureHeight = 64;
    // Copy 1 is still in use in this frame, so 120 x 60 gets a new id (3) even though copy 1's 128
    // x 64 texture would hold it.
    EXPECT_EQ(manager.findTileCopyId(120, 60), 3u);
    // Clearing the used marks frees copy 1. Its 128 x 64 texture holds 120 x 60, so it is handed
    // out again with its width updated to the request.
    manager.clearUsedTileCopies();
    EXPECT_EQ(manager.findTileCopyId(120, 60), first);
    EXPECT_EQ(manager.tileCopies[first].width, 120u);
}

TEST_F(FramebufferManagerTest, TileCopiesNobodyAsksForGoAfterSomeFrames) {
    // Sizes that never repeat (as at scales above 1): without eviction every
    // frame would add copies.
    size_t most = 0;
    for (uint32_t frame = 0; frame < 100; frame++) {
        // Widths 64 + frame * 5 + i never repeat, so no copy is ever reused.
        for (uint32_t i = 0; i < 5; i++) manager.findTileCopyId(64 + frame * 5 + i, 32);
        manager.clearUsedTileCopies();
        most = std::max(most, manager.tileCopies.size());
    }
    // Each frame adds five copies, and each copy lives at most TileCopyUnusedFrames + 1 frames
    // after its last use, which bounds the map's size.
    EXPECT_LE(most, 5 * (FramebufferManager::TileCopyUnusedFrames + 1));
    const uint64_t kept = manager.findTileCopyId(8, 8);
    // After exactly TileCopyUnusedFrames unused frames the copy is still there. The next clear
    // evicts it.
    for (uint64_t frame = 0; frame < FramebufferManager::TileCopyUnusedFrames; frame++) manager.clearUsedTileCopies();
    EXPECT_EQ(manager.tileCopies.count(kept), 1u);
    manager.clearUsedTileCopies();
    EXPECT_EQ(manager.tileCopies.count(kept), 0u);
}

TEST_F(FramebufferManagerTest, FramebufferTilesOfTextureLoads) {
    // siz 2 and 320 wide: 640 bytes per row. fmt 0 is set for the tile's format, and the dither
    // counts favour pattern 1.
    Framebuffer* fb16 = manager.getFramebuffer(0x80000, 2, 320, 240);
    fb16->fmt = 0;
    fb16->ditherPatterns = {0, 3, 1, 0};
    // A siz 0 image 64 pixels wide.
    Framebuffer* fb4 = manager.getFramebuffer(0x100000, 0, 64, 32);
    struct Case {
        const char* name;
        Framebuffer* fb;
        uint32_t address;
        uint32_t end;
        uint32_t lineWidth;
        uint32_t tileHeight;
        bool made;
        uint32_t left = 0, top = 0, right = 0, bottom = 0, tileLineWidth = 0;
    };
    const uint32_t row = 640;
    // Example, "half a row in": an offset of 2 * 640 + 200 bytes is row 2, pixel 100. The tile is
    // 100..320 across and rows 2..3, and its line width is 320 - 100 = 220. "Line width and
    // height" starts at row 1, pixel 32: the given line width 32 makes the right edge 64, and 16
    // rows make the bottom 17.
    const Case cases[] = {
        {"two rows in", fb16, 0x80000 + 2 * row, 0x80000 + 3 * row, 0, 0, true, 0, 2, 320, 3, 320},
        {"half a row in", fb16, 0x80000 + 2 * row + 200, 0x80000 + 2 * row + 300, 0, 0, true, 100, 2, 320, 3, 220},
        {"odd byte", fb16, 0x80000 + 1, 0x80000 + 100, 0, 0, false},
        {"rows from mid row", fb16, 0x80000 + 200, 0x80000 + 3 * row, 0, 0, false},
        {"line width and height", fb16, 0x80000 + row + 64, 0x80000 + 40 * row, 32, 16, true, 32, 1, 64, 17, 32},
        {"before the image", fb16, 0x80000 - row - 10, 0x80000 + 4 * row, 64, 8, true, 315, 0, 320, 4, 64},
        {"past the image", fb16, 0x80000 + 240 * row, 0x80000 + 241 * row, 0, 0, false},
        {"clamped to the height", fb16, 0x80000 + 236 * row, 0x80000 + 300 * row, 0, 10, true, 0, 236, 320, 240, 320},
        {"4-bit needs a line width", fb4, 0x100000, 0x100000 + 64, 0, 0, false},
        {"4-bit with one", fb4, 0x100000, 0x100000 + 4 * 32, 64, 0, true, 0, 0, 64, 4, 64},
        {"4-bit off its start", fb4, 0x100000 + 32, 0x100000 + 64, 64, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramebufferTile tile;
        // Each case's result is checked with the case name attached. Cases that make no tile skip
        // the field checks.
        ASSERT_EQ(manager.makeFramebufferTile(c.fb, c.address, c.end, c.lineWidth, c.tileHeight, tile, false), c.made);
        if (!c.made) continue;
        EXPECT_EQ(tile.left, c.left);
        EXPECT_EQ(tile.top, c.top);
        EXPECT_EQ(tile.right, c.right);
        EXPECT_EQ(tile.bottom, c.bottom);
        EXPECT_EQ(tile.lineWidth, c.tileLineWidth);
        // The tile always names the framebuffer's start address and size, not the address the load
        // began at.
        EXPECT_EQ(tile.address, c.fb->addressStart);
        EXPECT_EQ(tile.siz, c.fb->siz);
    }
    FramebufferTile tile;
    ASSERT_TRUE(manager.makeFramebufferTile(fb16, 0x80000, 0x80000 + row, 0, 0, tile, false));
    // The tile takes the pattern with the highest count in {0, 3, 1, 0}, which is pattern 1.
    EXPECT_EQ(tile.ditherPattern, 1u);
    // The operation carries id 7, the framebuffer's address and a tile that hashes the same as the
    // source tile.
    const FramebufferOperation copy = manager.makeTileCopyTMEM(7, tile);
    EXPECT_EQ(copy.type, FramebufferOperation::Type::CreateTileCopy);
    EXPECT_EQ(copy.createTileCopy.address, 0x80000u);
    EXPECT_EQ(copy.createTileCopy.id, 7u);
    EXPECT_EQ(copy.createTileCopy.tile.hash(), tile.hash());
}

} // namespace
} // namespace Vesk::test
