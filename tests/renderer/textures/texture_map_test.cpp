// The slot table without a GPU: textures are records with sizes only.
#include <gtest/gtest.h>

#include "vesk_textures/vesk_texture_map.h"

namespace Vesk {
namespace {

// The 32 x 16 default divides the 128 x 64 replacement used later into whole ratios, so scales of
// exactly 4 can be compared with EXPECT_EQ.
std::unique_ptr<Texture> tmemTexture(uint32_t width = 32, uint32_t height = 16) {
    auto texture = std::make_unique<Texture>();
    texture->width = width;
    texture->height = height;
    return texture;
}

// memorySize is the figure the replacement side adds to usedMemory once a slot references the
// texture: 1000 and 500 in the versioning test.
std::unique_ptr<Texture> replacementTexture(uint32_t width, uint32_t height, uint32_t mipmaps, uint64_t bytes) {
    auto texture = tmemTexture(width, height);
    texture->mipmaps = mipmaps;
    texture->memorySize = bytes;
    return texture;
}

// Each default differs from what a found lookup writes, so a test can tell which outputs the map
// left untouched, such as hasReplacement and dimensions for an unknown hash.
struct Lookup {
    bool found = false;
    uint32_t index = 99;
    interop::float2 scale = {0.0f, 0.0f};
    interop::float3 dimensions = {-1.0f, -1.0f, -1.0f};
    bool hasReplacement = true;
    bool hasMipmaps = true;
    bool shiftHalf = true;
};

Lookup use(TextureMap& map, uint64_t hash, uint64_t frame) {
    Lookup l;
    l.found = map.use(hash, frame, l.index, l.scale, l.dimensions, l.hasReplacement, l.hasMipmaps, l.shiftHalf);
    return l;
}

// An evictable replacement registered in the map's replacement side.
Texture* loaded(TextureMap& map, const std::string& path, uint32_t width, uint32_t height, uint32_t mipmaps = 1,
                uint64_t bytes = 100) {
    std::unique_ptr<Texture> texture = replacementTexture(width, height, mipmaps, bytes);
    return map.replacementMap.addLoadedTexture(texture, 0, path, true);
}

// Hashes 1 to 5 are created at frames 10 to 50 and fill slots 0 to 4 in order.
TEST(TextureMap, FreedSlotsAreReusedBeforeTheTableGrows) {
    TextureMap map;
    for (uint64_t hash = 1; hash <= 5; hash++) {
        map.add(hash, 10 * hash, tmemTexture());
    }
    EXPECT_EQ(use(map, 1, 10).index, 0u);
    // Slot 3 (hash 4, created at 40) is dropped once it is 8 frames unused.
    for (uint64_t hash : {1, 2, 3, 5}) use(map, hash, 60);
    std::vector<uint64_t> evicted;
    // Hash 4 was never used after frame 40, so it is 20 frames idle against an 8-frame minimum,
    // while the other four were used at frame 60 itself.
    ASSERT_TRUE(map.evict(60, evicted));
    EXPECT_EQ(evicted, std::vector<uint64_t>{4});
    EXPECT_EQ(map.get(3), nullptr);
    EXPECT_EQ(map.replacementMap.cachedMemory, 0u);
    ASSERT_EQ(map.evictedTextures.size(), 1u);
    // Hash 6 lands in freed slot 3, and getMaxIndex stays at 5, so the table did not grow.
    map.add(6, 60, tmemTexture());
    EXPECT_EQ(use(map, 6, 60).index, 3u);
    EXPECT_EQ(map.getMaxIndex(), 5u);

    TextureMap two;
    two.add(1, 0, tmemTexture());
    two.add(2, 0, tmemTexture());
    use(two, 2, 100);
    // Slot 0 goes (created and last used at 0, 100 frames idle) while getMaxIndex stays 2: freeing
    // a low slot does not shrink the table.
    ASSERT_TRUE(two.evict(100, evicted));
    EXPECT_EQ(two.getMaxIndex(), 2u);
    EXPECT_EQ(two.get(0), nullptr);
    EXPECT_NE(two.get(1), nullptr);
}

TEST(TextureMap, TexturesLiveAsLongAsTheirSpanOfUseWithinEightTo128Frames) {
    struct Case {
        uint64_t created;
        uint64_t lastUse;
        uint64_t evictFrame;
        bool evicted;
    };
    // A texture goes once the frames since its last use reach its span of use, clamped to 8..128.
    // For example, 101 - 100 = 1 clamps to 8, so it is kept at 108 (7 idle) and gone at 109. 1000
    // clamps to 128, so it goes at 1128. A span of 30 ends at 110.
    const Case cases[] = {
        {100, 101, 108, false}, {100, 101, 109, true},  {0, 1000, 1127, false},
        {0, 1000, 1128, true},  {50, 80, 109, false},   {50, 80, 110, true},
    };
    for (const Case& c : cases) {
        TextureMap map;
        map.add(7, c.created, tmemTexture());
        use(map, 7, c.lastUse);
        std::vector<uint64_t> hashes;
        EXPECT_EQ(map.evict(c.evictFrame, hashes), c.evicted)
            << c.created << " " << c.lastUse << " " << c.evictFrame;
        // Looking up the hash afterwards confirms the map forgot it exactly when evict reported
        // true.
        EXPECT_EQ(use(map, 7, c.evictFrame).found, !c.evicted);
    }
}

TEST(TextureMap, TheWalkStopsAtTheFirstTextureUsedInTheCurrentFrame) {
    TextureMap map;
    map.add(1, 0, tmemTexture());
    map.add(2, 0, tmemTexture());
    map.add(3, 0, tmemTexture());
    // Most recent first: 3 (frame 50), 2 (frame 50), 1 (frame 1).
    use(map, 1, 1);
    use(map, 2, 50);
    use(map, 3, 50);
    std::vector<uint64_t> hashes;
    // Hash 1 has a span of 1, clamped to 8, and has been idle 49 frames, so it goes. The two
    // frame-50 textures stay.
    EXPECT_TRUE(map.evict(50, hashes));
    EXPECT_EQ(hashes, std::vector<uint64_t>{1});
    EXPECT_TRUE(use(map, 2, 50).found);
    EXPECT_TRUE(use(map, 3, 50).found);
}

TEST(TextureMap, LookupsReportTheReplacementUnlessDisabled) {
    TextureMap map;
    map.add(1, 0, tmemTexture(32, 16));
    Lookup unknown = use(map, 99, 0);
    EXPECT_FALSE(unknown.found);
    // For an unknown hash, index, scale, hasMipmaps and shiftHalf are still written, with neutral
    // values.
    EXPECT_EQ(unknown.index, 0u);
    EXPECT_EQ(unknown.scale.x, 1.0f);
    EXPECT_EQ(unknown.scale.y, 1.0f);
    EXPECT_FALSE(unknown.hasMipmaps);
    EXPECT_FALSE(unknown.shiftHalf);
    // Left as they were.
    EXPECT_TRUE(unknown.hasReplacement);
    EXPECT_EQ(unknown.dimensions.x, -1.0f);

    Lookup plain = use(map, 1, 0);
    EXPECT_TRUE(plain.found);
    EXPECT_FALSE(plain.hasReplacement);
    EXPECT_EQ(plain.dimensions.x, 32.0f);
    EXPECT_EQ(plain.dimensions.y, 16.0f);
    // The z component carries the mip count: 1 here and 8 for the replacement below.
    EXPECT_EQ(plain.dimensions.z, 1.0f);

    Texture* big = loaded(map, "big.dds", 128, 64, 8);
    // The third argument becomes the lookup's shiftHalf flag, as the versioning test shows by
    // changing only it.
    map.replace(1, big, true, true);
    Lookup replaced = use(map, 1, 0);
    EXPECT_TRUE(replaced.hasReplacement);
    // The scale is replacement size over slot size: 128 / 32 = 4 and 64 / 16 = 4.
    EXPECT_EQ(replaced.scale.x, 4.0f);
    EXPECT_EQ(replaced.scale.y, 4.0f);
    EXPECT_EQ(replaced.dimensions.x, 128.0f);
    EXPECT_EQ(replaced.dimensions.y, 64.0f);
    EXPECT_EQ(replaced.dimensions.z, 8.0f);
    EXPECT_TRUE(replaced.hasMipmaps);
    EXPECT_TRUE(replaced.shiftHalf);

    // The replacement stays attached, but lookups report the slot's own texture while this is
    // false.
    map.replacementsEnabled = false;
    Lookup disabled = use(map, 1, 0);
    EXPECT_FALSE(disabled.hasReplacement);
    EXPECT_EQ(disabled.dimensions.x, 32.0f);
    EXPECT_EQ(disabled.scale.x, 1.0f);
    EXPECT_FALSE(disabled.hasMipmaps);
}

TEST(TextureMap, ReplacingMovesTheReferenceAndVersions) {
    TextureMap map;
    map.add(1, 0, tmemTexture());
    ReplacementMap& replacements = map.replacementMap;
    Texture* first = loaded(map, "a.png", 64, 32, 1, 1000);
    Texture* second = loaded(map, "b.png", 64, 32, 1, 500);
    // A freshly loaded texture counts as unreferenced until a slot points at it.
    EXPECT_EQ(replacements.unreferencedTextures.size(), 2u);

    // Referencing moves first out of the unreferenced list, and usedMemory counts its 1000 bytes.
    map.replace(1, first, false, true);
    EXPECT_EQ(replacements.usedMemory, 1000u);
    EXPECT_EQ(replacements.unreferencedTextures.size(), 1u);
    const uint32_t slotVersion = map.getSlotVersions()[0];
    const uint32_t mapVersion = map.getMapVersion();

    // The same texture again changes only the shift flag.
    map.replace(1, first, true, true);
    EXPECT_TRUE(use(map, 1, 0).shiftHalf);
    EXPECT_EQ(map.getSlotVersions()[0], slotVersion);
    EXPECT_EQ(map.getMapVersion(), mapVersion);
    // Replacing with the texture a slot already holds must not add a second reference.
    EXPECT_EQ(replacements.loadedTextureMap.at(replacements.entryByTexture.at(first)).references, 1u);

    // Swapping to second releases first to the front of the unreferenced list. usedMemory drops to
    // second's 500 bytes, and the slot and map versions each rise by one.
    map.replace(1, second, false, true);
    EXPECT_EQ(replacements.usedMemory, 500u);
    EXPECT_EQ(replacements.unreferencedTextures.front(), first);
    EXPECT_EQ(map.getSlotVersions()[0], slotVersion + 1);
    EXPECT_EQ(map.getMapVersion(), mapVersion + 1);

    // Evicting the slot lets go of its reference.
    std::vector<uint64_t> hashes;
    // Hash 1 was created and used at frame 0, so it is far past its 8 frames. Its slot's reference
    // to second is released to the front, ahead of first.
    ASSERT_TRUE(map.evict(200, hashes));
    EXPECT_EQ(replacements.usedMemory, 0u);
    EXPECT_EQ(replacements.unreferencedTextures.size(), 2u);
    EXPECT_EQ(replacements.unreferencedTextures.front(), second);
}

TEST(TextureMap, ClearingReplacementsAlwaysChangesTheMapVersion) {
    TextureMap map;
    map.clearReplacements();
    // This holds even though the map had nothing to clear.
    EXPECT_EQ(map.getMapVersion(), 1u);
    map.add(1, 0, tmemTexture());
    map.replace(1, loaded(map, "a.png", 32, 16), false, false);
    const uint32_t slotVersion = map.getSlotVersions()[0];
    map.clearReplacements();
    EXPECT_EQ(map.replacement(0), nullptr);
    // The slot that lost its replacement is versioned too, so a copy of the table can see the
    // change.
    EXPECT_EQ(map.getSlotVersions()[0], slotVersion + 1);
    EXPECT_FALSE(use(map, 1, 0).hasReplacement);
}

TEST(TextureMap, EvictingAnOldSlotKeepsTheHashOnItsNewerSlot) {
    TextureMap map;
    map.add(5, 0, tmemTexture());
    map.add(5, 100, tmemTexture());
    // A second add of hash 5 takes a new slot, and the hash now leads there.
    EXPECT_EQ(use(map, 5, 101).index, 1u);
    std::vector<uint64_t> hashes;
    // Slot 0 (created 0, never used) is past 8 frames. Slot 1 was last used at 101 and is kept
    // until 109.
    EXPECT_TRUE(map.evict(105, hashes));
    EXPECT_EQ(map.get(0), nullptr);
    // The hash still leads to slot 1, so it is not reported as gone.
    EXPECT_TRUE(hashes.empty());
    Lookup newer = use(map, 5, 105);
    EXPECT_TRUE(newer.found);
    EXPECT_EQ(newer.index, 1u);
}

} // namespace
} // namespace Vesk
