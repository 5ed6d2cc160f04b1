// TMEM regions: loads from framebuffers insert them, later loads shrink,
// split or remove them, and a sampled tile finds the tile copy that stands for
// its words.

#include <gtest/gtest.h>

#include <vector>

#include "vesk_framebuffers/vesk_framebuffer_manager.h"

namespace Vesk::test {
namespace {

// Tests drive a FramebufferManager built with null arguments, using only its TMEM region list.
// load inserts regions for one TMEM range and attaches a tile and copy id to each position
// inserted, and spans flattens regionsTMEM into Span values for comparison. Each test then
// discards, checks or synchronizes regions and compares the result. Address 0x80000 from tileOf is
// also passed directly where regions are inserted without a tile.
struct Span {
    uint32_t start;
    uint32_t end;
    bool validTile;
    uint64_t copy;
};

FramebufferTile tileOf(uint8_t siz, uint8_t fmt, uint32_t width, uint32_t height, uint32_t lineWidth) {
    FramebufferTile tile;
    tile.address = 0x80000;
    tile.siz = siz;
    tile.fmt = fmt;
    // right and bottom hold the width and height, so the tile spans them in full.
    tile.right = width;
    tile.bottom = height;
    tile.lineWidth = lineWidth;
    return tile;
}

class TMEMRegions : public ::testing::Test {
protected:
    // One region of [start, start + size) loaded from a framebuffer area.
    std::vector<TMEMRegionPosition> load(uint32_t start, uint32_t size, const FramebufferTile& tile, uint64_t copy,
                                         bool upperHalf = false, bool pending = false, uint32_t mask = 511) {
        std::vector<TMEMRegionPosition> inserted;
        // A single load can insert more than one position, as the upper-half case below shows.
        manager.insertRegionsTMEM(tile.address, start, size, mask, upperHalf, pending, &inserted);
        // Only the positions this load inserted receive the tile and copy id.
        for (TMEMRegionPosition position : inserted) manager.setRegionTileCopy(position, tile, copy);
        return inserted;
    }

    std::vector<Span> spans() const {
        std::vector<Span> result;
        for (const auto& region : manager.regionsTMEM) {
            result.push_back({region.tmemStart, region.tmemEnd, region.tile.valid(), region.tileCopyId});
        }
        return result;
    }

    FramebufferManager manager{nullptr, nullptr, nullptr};
};

TEST_F(TMEMRegions, InsertsAndDiscards) {
    const FramebufferTile tile = tileOf(2, 0, 32, 32, 32);
    struct Case {
        const char* name;
        uint32_t discardStart;
        uint32_t discardSize;
        uint32_t mask;
        std::vector<Span> expected;
    };
    // A partly discarded region keeps its copy id 7 but loses its valid tile; only the untouched
    // region in "elsewhere" keeps it. With mask 255, words 250 to 269 wrap to 250..255 and 0..13,
    // leaving [14, 64); 300 words exceed the 256 the mask covers, so everything goes.
    const Case cases[] = {
        {"split", 10, 10, 511, {{0, 10, false, 7}, {20, 64, false, 7}}},
        {"head", 0, 10, 511, {{10, 64, false, 7}}},
        {"tail", 60, 100, 511, {{0, 60, false, 7}}},
        {"whole", 0, 64, 511, {}},
        {"elsewhere", 64, 100, 511, {{0, 64, true, 7}}},
        {"wrapping past the mask", 250, 20, 255, {{14, 64, false, 7}}},
        {"more than the mask covers", 5, 300, 255, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts again from one region [0, 64).
        manager.regionsTMEM.clear();
        load(0, 64, tile, 7);
        manager.discardRegionsTMEM(c.discardStart, c.discardSize, c.mask);
        const std::vector<Span> actual = spans();
        ASSERT_EQ(actual.size(), c.expected.size());
        for (size_t i = 0; i < actual.size(); i++) {
            EXPECT_EQ(actual[i].start, c.expected[i].start);
            EXPECT_EQ(actual[i].end, c.expected[i].end);
            EXPECT_EQ(actual[i].validTile, c.expected[i].validTile);
            EXPECT_EQ(actual[i].copy, c.expected[i].copy);
        }
    }

    // The vector is pre-filled with 99 to show that a zero-sized insert empties it instead of
    // leaving old positions.
    std::vector<TMEMRegionPosition> inserted = {99};
    manager.insertRegionsTMEM(0x80000, 0, 0, 511, true, false, &inserted);
    EXPECT_TRUE(inserted.empty());
    manager.regionsTMEM.clear();
    // An upper-half load at 300 under mask 255 gives two regions: 300 & 255 = 44 and the twin 256
    // words higher at 300.
    inserted = load(300, 8, tile, 3, true, false, 255);
    ASSERT_EQ(inserted.size(), 2u);
    const std::vector<Span> both = spans();
    EXPECT_EQ(both[0].start, 44u);
    EXPECT_EQ(both[1].start, 300u);
}

TEST_F(TMEMRegions, ASampledTileFindsItsCopyAndWhetherToReinterpret) {
    struct Case {
        const char* name;
        FramebufferTile tile;
        uint32_t lineWidth;
        uint8_t siz;
        uint8_t fmt;
        uint32_t width;
        bool reinterpret;
    };
    const Case cases[] = {
        {"same format", tileOf(2, 0, 32, 8, 32), 32, 2, 0, 32, false},
        {"16-bit colour over depth", tileOf(2, 5, 32, 8, 32), 32, 2, 0, 32, false},
        {"16-bit IA over colour", tileOf(2, 0, 32, 8, 32), 32, 2, 3, 32, true},
        {"8-bit over 8-bit", tileOf(1, 2, 32, 8, 32), 32, 1, 2, 32, true},
        {"8-bit read of 16-bit", tileOf(2, 0, 32, 8, 32), 64, 1, 2, 64, true},
        {"16-bit read of 8-bit", tileOf(1, 2, 32, 8, 32), 16, 2, 0, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager.regionsTMEM.clear();
        load(0, 64, c.tile, 11);
        const TMEMRegionCheck check = manager.checkRegionsTMEM(0, 64, c.lineWidth, c.siz, c.fmt, 0, false, 0);
        EXPECT_EQ(check.tileCopyId, 11u);
        EXPECT_EQ(check.width, c.width);
        EXPECT_EQ(check.height, 8u);
        EXPECT_EQ(check.reinterpret, c.reinterpret);
        EXPECT_FALSE(check.syncRequired);
    }

    // Line widths that do not convert, or words the region does not cover: no match.
    manager.regionsTMEM.clear();
    load(0, 64, tileOf(2, 0, 32, 8, 32), 11);
    // Line width 48 is not the 64 an 8-bit read of this 32-wide 16-bit tile needs.
    EXPECT_EQ(manager.checkRegionsTMEM(0, 64, 48, 1, 2, 0, false, 0).width, 0u);
    // 65 words run one past the loaded [0, 64).
    EXPECT_EQ(manager.checkRegionsTMEM(0, 65, 32, 2, 0, 0, false, 0).width, 0u);
}

TEST_F(TMEMRegions, RGBA32NeedsItsUpperHalfTwin) {
    const FramebufferTile tile = tileOf(3, 0, 16, 8, 16);
    // A 32-bit tile is loaded with upperHalf, so its twin goes 256 words higher under mask 511.
    load(0, 32, tile, 5, true);
    EXPECT_EQ(manager.checkRegionsTMEM(0, 32, 16, 3, 0, 0, false, 0).tileCopyId, 5u);
    manager.discardRegionsTMEM(256, 32, 511);
    // Discarding the twin at 256..287 makes the lower region alone no match.
    EXPECT_EQ(manager.checkRegionsTMEM(0, 32, 16, 3, 0, 0, false, 0).width, 0u);
}

TEST_F(TMEMRegions, PendingLoadsAskForASync) {
    const FramebufferTile tile = tileOf(2, 0, 32, 8, 32);
    // A pending region at words 300..315 with no tile; only the sync checks below can see it.
    manager.insertRegionsTMEM(0x80000, 300, 16, 511, false, true, nullptr);
    // A palette read of a 4-bit tile overlaps palette 2's words only.
    EXPECT_FALSE(manager.checkRegionsTMEM(0, 16, 32, 0, 2, 0, true, 0).syncRequired);
    EXPECT_TRUE(manager.checkRegionsTMEM(0, 16, 32, 0, 2, 0, true, 2).syncRequired);
    // An 8-bit palette read needs a sync, while the same read without the palette flag only covers
    // words 0..15 and does not.
    EXPECT_TRUE(manager.checkRegionsTMEM(0, 16, 32, 1, 2, 0, true, 0).syncRequired);
    EXPECT_FALSE(manager.checkRegionsTMEM(0, 16, 32, 1, 2, 0, false, 0).syncRequired);
    load(0, 64, tile, 9, false, true);
    const TMEMRegionCheck check = manager.checkRegionsTMEM(0, 64, 32, 2, 0, 0, false, 0);
    EXPECT_EQ(check.tileCopyId, 9u);
    // The region matches its copy, but the load is still pending, so a sync is required.
    EXPECT_TRUE(check.syncRequired);
    // Synchronizing clears the pending state, so later checks need no sync.
    manager.synchronizeRegionsTMEM();
    EXPECT_FALSE(manager.checkRegionsTMEM(0, 64, 32, 2, 0, 0, true, 0).syncRequired);
}

} // namespace
} // namespace Vesk::test
