// Loaded replacement textures, their references and the pool, without a GPU.
#include <gtest/gtest.h>

#include <sstream>

#include <xxhash.h>

#include "vesk_textures/vesk_replacement_map.h"

namespace Vesk {
namespace {

// Only width, height and memorySize are set, so each test decides exactly what the map's memory
// counters add up.
std::unique_ptr<Texture> sized(uint64_t bytes) {
    auto texture = std::make_unique<Texture>();
    texture->width = 16;
    texture->height = 16;
    texture->memorySize = bytes;
    return texture;
}

// The texture is registered under pack index 0. Passing evictable as false makes it count toward
// usedMemory, like the 1000-byte preload in the pool test.
Texture* add(ReplacementMap& map, const std::string& path, uint64_t bytes, bool evictable = true) {
    std::unique_ptr<Texture> texture = sized(bytes);
    return map.addLoadedTexture(texture, 0, path, evictable);
}

// Results come back in the order the map evicted them. The unique_ptrs are destroyed on return, so
// the pointers are only good for comparison.
std::vector<Texture*> evict(ReplacementMap& map) {
    std::vector<std::unique_ptr<Texture>> evicted;
    map.evict(evicted);
    std::vector<Texture*> pointers;
    for (auto& texture : evicted) pointers.push_back(texture.get());
    return pointers;
}

TEST(ReplacementMap, KeysArePackIndexAndPath) {
    ReplacementMap map;
    const std::string path = "textures/a.png";
    std::vector<uint8_t> bytes = {3, 0, 0, 0};
    bytes.insert(bytes.end(), path.begin(), path.end());
    // The key is XXH3-64 over the pack index as four little-endian bytes, followed by the path
    // bytes: here 03 00 00 00 and then "textures/a.png".
    EXPECT_EQ(map.hashFromRelativePath(3, path), XXH3_64bits(bytes.data(), bytes.size()));
    Texture* texture = add(map, "textures/a.png", 10);
    EXPECT_EQ(map.getFromRelativePath(0, "textures/a.png"), texture);
    // The same path under pack 1 hashes to a different key, so the lookup misses.
    EXPECT_EQ(map.getFromRelativePath(1, "textures/a.png"), nullptr);
}

TEST(ReplacementMap, ThePoolEvictsWhatIsUnusedLongestAndNeverWhatIsInUse) {
    ReplacementMap map;
    Texture* a = add(map, "a.png", 100);
    Texture* b = add(map, "b.png", 100);
    Texture* c = add(map, "c.png", 100);
    Texture* preloaded = add(map, "p.png", 1000, false);
    // 3 × 100 + 1000 bytes are cached, but only the non-evictable preload counts as used.
    EXPECT_EQ(map.cachedMemory, 1300u);
    EXPECT_EQ(map.usedMemory, 1000u);
    map.requestedPaths.resize(1);
    map.requestedPaths[0] = {"a.png", "b.png"};

    // a is used and unused again: back at the front, so b goes first.
    map.incrementReference(c);
    // Referencing a and then releasing it makes a the most recently unused texture, which leaves b
    // as the oldest unused one.
    map.incrementReference(a);
    map.decrementReference(a);
    // The preload's 1000 bytes plus c's 100 bytes while c is referenced.
    EXPECT_EQ(map.usedMemory, 1100u);
    map.maxMemory = 1200;
    // A limit of 1200 against 1300 cached bytes frees 100 bytes, and b is the oldest unused
    // texture.
    EXPECT_EQ(evict(map), std::vector<Texture*>{b});
    // Evicting a texture also removes its path from the requested set.
    EXPECT_EQ(map.requestedPaths[0].count("b.png"), 0u);
    EXPECT_EQ(map.requestedPaths[0].count("a.png"), 1u);

    // With no room at all only what is in use stays (c, and the preload).
    map.maxMemory = 0;
    EXPECT_EQ(evict(map), std::vector<Texture*>{a});
    // The 1100 bytes that remain are c and the preload.
    EXPECT_EQ(map.cachedMemory, 1100u);
    EXPECT_EQ(map.getFromRelativePath(0, "c.png"), c);
    EXPECT_EQ(map.getFromRelativePath(0, "p.png"), preloaded);
    EXPECT_FALSE(map.isEvictable(preloaded));
}

TEST(ReplacementMap, APathIsRegisteredOnce) {
    ReplacementMap map;
    Texture* first = add(map, "a.png", 100);
    std::unique_ptr<Texture> second = sized(100);
    // The duplicate is not taken: the first registration is returned, and the caller keeps the new
    // unique_ptr.
    Texture* registered = map.addLoadedTexture(second, 0, "a.png", true);
    EXPECT_EQ(registered, first);
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(map.unreferencedTextures.size(), 1u);
    EXPECT_EQ(map.cachedMemory, 100u);
    map.maxMemory = 0;
    EXPECT_EQ(evict(map), std::vector<Texture*>{first});
    // Eviction removes the texture from both lookup maps.
    EXPECT_TRUE(map.loadedTextureMap.empty());
    EXPECT_TRUE(map.entryByTexture.empty());
}

TEST(ReplacementMap, ClearingHandsEverythingOverAndKeepsTheLimit) {
    ReplacementMap map;
    add(map, "a.png", 100);
    add(map, "p.png", 50, false);
    map.lowMipCacheTextures["a.png"] = {sized(10), false};
    map.maxMemory = 4096;
    map.singleDirectoryLoaded = true;
    map.database.configuration.hashVersion = 4;
    map.fileSystems.resize(2);
    map.waitingChecks.resize(2);
    std::vector<std::unique_ptr<Texture>> evicted;
    map.clear(evicted);
    // The three are a, the preload and the low-mip cache texture, whether evictable or not.
    EXPECT_EQ(evicted.size(), 3u);
    EXPECT_EQ(map.usedMemory, 0u);
    EXPECT_EQ(map.cachedMemory, 0u);
    EXPECT_EQ(map.maxMemory, 4096u);
    EXPECT_TRUE(map.lowMipCacheTextures.empty());
    EXPECT_TRUE(map.fileSystems.empty());
    EXPECT_TRUE(map.waitingChecks.empty());
    EXPECT_FALSE(map.singleDirectoryLoaded);
    // clear resets the database configuration, so the hashVersion of 4 reads back as 5.
    EXPECT_EQ(map.database.configuration.hashVersion, 5u);
}

TEST(ReplacementMap, UnusedDatabaseEntriesAreThoseWithoutPathOrFile) {
    ReplacementMap map;
    auto entry = [](const char* path, const char* hash) {
        ReplacementTexture texture;
        texture.path = path;
        texture.hashes.vesk = hash;
        return texture;
    };
    map.database.textures = {entry("missing/file", "0000000000000001"), entry("", "0000000000000002"),
                             entry("", "0000000000000003")};
    map.database.buildHashMaps();
    map.resolvedPathMaps.resize(1);
    // Key 2 matches the hash string "0000000000000002" read as a number, so the second entry
    // counts as resolved on disk.
    map.resolvedPathMaps[0][2].relativePath = "found.png";
    map.removeUnusedEntriesFromDatabase();
    ASSERT_EQ(map.database.textures.size(), 2u);
    EXPECT_EQ(map.database.textures[0].path, "missing/file");
    EXPECT_EQ(map.database.textures[1].hashes.vesk, "0000000000000002");
    // Only the third entry, which has neither a path nor a resolved file, is dropped, and its hash
    // leaves the rebuilt lookup.
    EXPECT_EQ(map.database.hashToTextureIndex.count(3), 0u);
}

TEST(ReplacementMap, SavingReportsAStreamThatCannotBeWritten) {
    ReplacementMap map;
    std::ostringstream good;
    EXPECT_TRUE(map.saveDatabase(good));
    EXPECT_EQ(good.str().back(), '\n');
    // The output ends with a newline and indents object keys by four spaces.
    EXPECT_NE(good.str().find("\n    \""), std::string::npos);
    std::ostringstream bad;
    bad.setstate(std::ios::badbit);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(map.saveDatabase(bad));
    // A stream in a bad state makes the save return false without printing anything.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

} // namespace
} // namespace Vesk
