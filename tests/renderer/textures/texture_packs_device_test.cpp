// Replacement packs written by the test as folders: which pack wins, lookups
// by each pack's hash version, preloads, low-mip placeholders until the
// streamed file arrives, packs cleared while files stream, and editing.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <random>

#include "low_mip_cache_file.h"
#include "morvex_test/temp_folder.h"
#include "texture_device_fixture.h"
#include "vesk_textures/vesk_rdp_tmem.h"

namespace Vesk::test {
namespace {

using morvex::test::TempFolder;
using nlohmann::json;

constexpr uint32_t Red = 0xFF0000FFu;
constexpr uint32_t Green = 0xFF00FF00u;
constexpr uint32_t Blue = 0xFFFF0000u;

// A 16 x 8 tile of random TMEM, decoded on the GPU: RGBA16, or 8-bit colour
// indices into an RGBA16 palette (which hash versions 4 and 5 tell apart).
struct TMEMTexture {
    std::vector<uint8_t> tmem;
    LoadTile tile;
    uint16_t width = 16;
    uint16_t height = 8;
    uint32_t tlut = 0;

    explicit TMEMTexture(uint32_t seed, bool palette = false) : tmem(TMEMBytes), tlut(palette ? TLUTModeRGBA16 : 0) {
        std::mt19937 random(seed);
        for (uint8_t& byte : tmem) byte = uint8_t(random());
        tile.fmt = palette ? 2 : 0;
        tile.siz = palette ? 1 : 2;
        tile.line = palette ? 2 : 4;
    }
    uint64_t hash(uint32_t version = TMEMHasher::CurrentHashVersion) const {
        return TMEMHasher::hash(tmem.data(), tile, width, height, tlut, version);
    }
};

struct PackTexture {
    uint64_t hash;
    std::string path;
    const char* operation = nullptr;
};

class TexturePacksOnDevice : public TextureCacheOnDevice {
protected:
    // A folder pack: its database and PNG files of one colour each.
    std::filesystem::path writePack(const std::string& name, const std::vector<PackTexture>& textures,
                                    const std::vector<std::pair<std::string, uint32_t>>& images,
                                    uint32_t hashVersion = 5, uint32_t side = 16) {
        json database;
        database["configuration"] = {{"configurationVersion", 3}, {"hashVersion", hashVersion},
                                     {"defaultOperation", "stall"}};
        database["textures"] = json::array();
        for (const PackTexture& t : textures) {
            json entry = {{"path", t.path}, {"hashes", {{"vesk", ReplacementDatabase::hashToString(t.hash)}}}};
            if (t.operation != nullptr) entry["operation"] = t.operation;
            database["textures"].push_back(entry);
        }
        folder.write(name + "/vesk.json", database.dump());
        for (const auto& [path, color] : images) {
            folder.write(name + "/" + path, encodePNG(side, side, solid(side, side, color)));
        }
        return folder / name;
    }

    void upload(const TMEMTexture& t) {
        cache->queueGPUUploadTMEM(t.hash(), 1, t.tmem.data(), int(t.tmem.size()), t.width, t.height, t.tlut, t.tile,
                                  true);
    }

    // Until every queued check was settled and every file it asked for
    // streamed in and was installed: passes run in order, so once an upload
    // queued after them is in the map, they are done.
    void settle() {
        for (int round = 0; round < 2; round++) {
            cache->queueGPUUploadTMEM(++marker, 0, nullptr, 0, 1, 1, 0, LoadTile{}, false);
            cache->waitForGPUUploads();
            cache->waitForAllStreamThreads(false);
        }
    }

    // The colour of the first texel the slot of the hash shows.
    uint32_t shownColor(uint64_t hash) {
        const Texture* texture = shown(hash);
        return texture != nullptr && texture->texture != nullptr ? readRGBA(*texture)[0] : 0;
    }

    TempFolder folder;
    uint64_t marker = 0x5E771E00;
};

TEST_F(TexturePacksOnDevice, TheLastPackWinsAndTheEarlierReturnsWhenItIsRemoved) {
    const TMEMTexture t(1);
    const std::filesystem::path a = writePack("a", {{t.hash(), "red"}}, {{"red.png", Red}});
    const std::filesystem::path b = writePack("b", {{t.hash(), "blue"}}, {{"blue.png", Blue}});
    ASSERT_TRUE(cache->loadReplacementDirectories({ReplacementDirectory(a), ReplacementDirectory(b)}));
    EXPECT_TRUE(cache->hasReplacement(t.hash()));
    // The texture and its replacement come in the same pass.
    upload(t);
    cache->waitForGPUUploads();
    EXPECT_EQ(shownColor(t.hash()), Blue);

    ASSERT_TRUE(cache->loadReplacementDirectories({ReplacementDirectory(a)}));
    settle();
    EXPECT_EQ(shownColor(t.hash()), Red);

    cache->clearReplacementDirectories();
    settle();
    EXPECT_FALSE(cache->hasReplacement(t.hash()));
    const Texture* plain = shown(t.hash());
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->width, t.width);
    uint64_t used = 1;
    uint64_t cached = 1;
    uint64_t limit = 0;
    cache->getReplacementPoolStats(used, cached, limit);
    EXPECT_EQ(used + cached, 0u);

    // A list with an entry that is no pack loads nothing at all.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cache->loadReplacementDirectories({ReplacementDirectory(a), ReplacementDirectory(folder / "none")}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to identify what type of filesystem the path is.\n");
    EXPECT_FALSE(cache->hasReplacement(t.hash()));
}

TEST_F(TexturePacksOnDevice, AVersion4PackKnowsDecodedTexturesByTheirVersion4Hash) {
    const TMEMTexture decoded(2, true);
    const TMEMTexture byCurrentHash(3, true);
    const uint64_t raw = 0xAB;
    const std::filesystem::path old = writePack(
        "old", {{decoded.hash(4), "red"}, {byCurrentHash.hash(), "blue"}, {raw, "blue"}},
        {{"red.png", Red}, {"blue.png", Blue}}, 4);
    const std::filesystem::path current = writePack("current", {}, {}, 5);
    ASSERT_TRUE(cache->loadReplacementDirectories({ReplacementDirectory(old), ReplacementDirectory(current)}));
    ASSERT_NE(decoded.hash(4), decoded.hash());
    upload(decoded);
    upload(byCurrentHash);
    // A texture not decoded from TMEM is looked up by its own hash.
    cache->queueGPUUploadTMEM(raw, 1, nullptr, 0, 8, 8, 0, LoadTile{}, false);
    cache->waitForGPUUploads();
    EXPECT_EQ(shownColor(decoded.hash()), Red);
    // Its version-5 hash in a version-4 pack matches nothing: the slot shows
    // the 16 x 8 TMEM texture.
    EXPECT_EQ(shown(byCurrentHash.hash())->height, 8u);
    const Texture* rawShown = shown(raw);
    ASSERT_NE(rawShown, nullptr);
    EXPECT_EQ(rawShown->width, 16u);
    // The front end's question is about the hash as given.
    EXPECT_TRUE(cache->hasReplacement(decoded.hash(4)));
    EXPECT_FALSE(cache->hasReplacement(decoded.hash()));
}

TEST_F(TexturePacksOnDevice, PreloadedFilesAreReadBeforeTheLoadReturnsAndStayInUse) {
    const TMEMTexture t(4);
    const std::filesystem::path pack =
        writePack("pack", {{t.hash(), "green", "preload"}, {0x77, "red", "preload"}},
                  {{"green.png", Green}, {"red.png", Red}});
    cache->setReplacementPoolMaxSize(0);
    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(pack)));
    settle();
    uint64_t used = 0;
    uint64_t cached = 0;
    uint64_t limit = 1;
    cache->getReplacementPoolStats(used, cached, limit);
    // Two 16 x 16 images of 256-byte rows, never evicted however small the pool.
    EXPECT_EQ(cached, 2u * 16 * 256);
    EXPECT_EQ(used, cached);
    EXPECT_EQ(limit, 0u);
    upload(t);
    cache->waitForGPUUploads();
    EXPECT_EQ(shownColor(t.hash()), Green);
}

TEST_F(TexturePacksOnDevice, TheLowMipTextureStandsInUntilTheStreamedFileArrives) {
    const TMEMTexture t(5);
    const std::filesystem::path pack = writePack("pack", {{t.hash(), "full", "stream"}}, {{"full.png", Blue}}, 5, 32);
    folder.write("pack/vesk-low-mip-cache.bin", buildFile({rgba("full.png", 4, 4, 1)}));
    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(pack)));
    uint64_t used = 0;
    uint64_t cached = 0;
    uint64_t limit = 0;
    cache->getReplacementPoolStats(used, cached, limit);
    EXPECT_EQ(used, 64u);
    EXPECT_EQ(cached, 64u);

    // While the file cannot be read the slot keeps showing the low mip.
    std::filesystem::rename(pack / "full.png", pack / "away");
    upload(t);
    settle();
    const Texture* placeholder = shown(t.hash());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->width, 4u);
    EXPECT_EQ(readRGBA(*placeholder)[1], 0x07060504u);

    std::filesystem::rename(pack / "away", pack / "full.png");
    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(pack)));
    settle();
    const Texture* full = shown(t.hash());
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->width, 32u);
    EXPECT_EQ(readRGBA(*full)[0], Blue);
}

TEST_F(TexturePacksOnDevice, LowMipCachesAreTakenWholeOrNotAtAll) {
    const TMEMTexture t(8);
    // The later pack's records win a path both hold; BC1 rows are block rows.
    RecordSpec bc1{"shared.dds", 8, 8, DXGI_BC1_UNORM, {{32, 16}, {8, 8}}};
    const std::filesystem::path first = writePack("first", {{t.hash(), "x"}}, {{"x.png", Red}});
    folder.write("first/vesk-low-mip-cache.bin", buildFile({rgba("shared.dds", 2, 2, 1), rgba("own.dds", 4, 4, 1)}));
    const std::filesystem::path second = writePack("second", {}, {});
    folder.write("second/vesk-low-mip-cache.bin", buildFile({bc1}));
    // A damaged file is dropped whole; its pack stays loaded.
    RecordSpec damaged = rgba("bad.dds", 4, 4, 1);
    damaged.magic = "LOMX";
    const std::filesystem::path third = writePack("third", {}, {});
    folder.write("third/vesk-low-mip-cache.bin", buildFile({rgba("good.dds", 4, 4, 1), damaged}));

    testing::internal::CaptureStderr();
    ASSERT_TRUE(cache->loadReplacementDirectories(
        {ReplacementDirectory(first), ReplacementDirectory(second), ReplacementDirectory(third)}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Failed to load low mip cache.\n");
    EXPECT_TRUE(cache->hasReplacement(t.hash()));
    std::lock_guard lock(cache->cacheMutex);
    const ReplacementMap& replacements = cache->textureMap.replacementMap;
    ASSERT_EQ(replacements.lowMipCacheTextures.size(), 2u);
    const Texture& shared = *replacements.lowMipCacheTextures.at("shared.dds").texture;
    EXPECT_EQ(shared.format, sorvo::RenderFormat::BC1_UNORM);
    EXPECT_EQ(shared.mipmaps, 2u);
    EXPECT_EQ(replacements.lowMipCacheTextures.count("own.dds"), 1u);
    EXPECT_EQ(replacements.usedMemory, 40u + 64u);
    EXPECT_EQ(replacements.cachedMemory, replacements.usedMemory);
}

TEST_F(TexturePacksOnDevice, PacksClearedWhileFilesStreamLeaveNothingBehind) {
    makeCache(3);
    constexpr uint32_t Count = 24;
    std::vector<TMEMTexture> textures;
    std::vector<PackTexture> entries;
    std::vector<std::pair<std::string, uint32_t>> images;
    for (uint32_t i = 0; i < Count; i++) {
        textures.emplace_back(100 + i);
        entries.push_back({textures.back().hash(), "t" + std::to_string(i), "stream"});
        images.emplace_back("t" + std::to_string(i) + ".png", Green);
    }
    const std::filesystem::path pack = writePack("pack", entries, images, 5, 64);
    const std::filesystem::path other = writePack("other", entries, images, 5, 8);
    cache->setReplacementPoolMaxSize(0);

    // Another thread looks textures up all along, as the frame renderer does.
    std::atomic<bool> drawing{true};
    std::thread renderer([&] {
        uint64_t frame = 0;
        TextureCacheTable table;
        while (drawing.load(std::memory_order_acquire)) {
            cache->incrementLock();
            cache->copyTable(table);
            for (const TMEMTexture& t : textures) {
                uint32_t index = 0;
                cache->useTexture(t.hash(), frame, index);
            }
            cache->decrementLock();
            frame++;
        }
    });
    for (int round = 0; round < 6; round++) {
        ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(round % 2 == 0 ? pack : other)));
        for (const TMEMTexture& t : textures) upload(t);
        // Cleared, or replaced by the other pack, while files are on their way.
        if (round % 3 == 2) cache->clearReplacementDirectories();
    }
    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(pack)));
    settle();
    drawing.store(false, std::memory_order_release);
    renderer.join();

    // Only the last pack's files are shown, and the pool holds just them.
    uint64_t used = 0;
    uint64_t cached = 0;
    uint64_t limit = 0;
    cache->getReplacementPoolStats(used, cached, limit);
    for (const TMEMTexture& t : textures) {
        const Texture* texture = shown(t.hash());
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->width, 64u);
    }
    EXPECT_EQ(cached, uint64_t(Count) * 64 * 256);
    EXPECT_EQ(used, cached);
    cache->clearReplacementDirectories();
    cache->getReplacementPoolStats(used, cached, limit);
    EXPECT_EQ(used + cached, 0u);
}

TEST_F(TexturePacksOnDevice, EditingAFolderPack) {
    const TMEMTexture t(6);
    const TMEMTexture other(7);
    const std::filesystem::path pack = writePack("pack", {{other.hash(), "red"}}, {{"red.png", Red}});
    folder.write("pack/dir/new.png", encodePNG(8, 8, solid(8, 8, Green)));
    ASSERT_TRUE(cache->loadReplacementDirectory(ReplacementDirectory(pack)));
    upload(t);
    upload(other);
    cache->waitForGPUUploads();
    EXPECT_EQ(shownColor(other.hash()), Red);

    EXPECT_FALSE(cache->addReplacement(t.hash(), "dir/missing.png", ReplacementShift::None));
    ASSERT_TRUE(cache->addReplacement(t.hash(), "dir\\new.png", ReplacementShift::None));
    settle();
    EXPECT_EQ(shownColor(t.hash()), Green);
    {
        std::lock_guard lock(cache->cacheMutex);
        const ReplacementDatabase& database = cache->textureMap.replacementMap.database;
        const ReplacementTexture entry = database.getReplacement(t.hash());
        EXPECT_EQ(entry.path, "dir/new");
        EXPECT_EQ(entry.hashes.vesk, ReplacementDatabase::hashToString(t.hash()));
        EXPECT_EQ(entry.hashes.vesk.size(), 16u);
        EXPECT_EQ(entry.operation, ReplacementOperation::Auto);
    }
    // The same file for another texture is not decoded again.
    ASSERT_TRUE(cache->addReplacement(other.hash(), "dir/new.png", ReplacementShift::None));
    settle();
    EXPECT_EQ(shown(other.hash()), shown(t.hash()));

    // The default shift reaches the entries whose own shift is auto.
    uint32_t index = 0;
    interop::float2 scale;
    interop::float3 dimensions;
    bool hasReplacement = false;
    bool hasMipmaps = false;
    bool shiftHalf = true;
    cache->setReplacementShift(t.hash(), ReplacementShift::Auto);
    cache->setReplacementDefaultShift(ReplacementShift::None);
    settle();
    cache->useTexture(t.hash(), 0, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf);
    EXPECT_FALSE(shiftHalf);
    cache->setReplacementDefaultShift(ReplacementShift::Half);
    settle();
    cache->useTexture(t.hash(), 0, index, scale, dimensions, hasReplacement, hasMipmaps, shiftHalf);
    EXPECT_TRUE(shiftHalf);

    const std::string before = [&] {
        std::ifstream file(pack / "vesk.json");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }();
    ASSERT_TRUE(cache->saveReplacementDatabase());
    std::ifstream saved(pack / "vesk.json");
    const json written = json::parse(saved);
    EXPECT_EQ(written["textures"].size(), 2u);
    std::ifstream previous(pack / "vesk.json.old");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(previous), {}), before);

    // Two packs are not editable.
    ASSERT_TRUE(cache->loadReplacementDirectories({ReplacementDirectory(pack), ReplacementDirectory(pack)}));
    EXPECT_FALSE(cache->addReplacement(t.hash(), "dir/new.png", ReplacementShift::None));
    EXPECT_FALSE(cache->saveReplacementDatabase());
}

} // namespace
} // namespace Vesk::test
