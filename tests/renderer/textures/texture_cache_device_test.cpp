// The texture cache's upload thread on lavapipe: TMEM decoded on the GPU
// equals the CPU decoder, uploads are visible once waited for, and evicted
// textures live until no lock is held.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

#include "texture_device_fixture.h"
#include "vesk_textures/vesk_rdp_tmem.h"

namespace Vesk::test {
namespace {

constexpr uint32_t Width = 33;
constexpr uint32_t Height = 17;

std::vector<uint8_t> randomTMEM(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(TMEMBytes);
    for (uint8_t& byte : bytes) byte = uint8_t(random());
    return bytes;
}

LoadTile tileFor(uint32_t fmt, uint32_t siz, uint32_t tlut) {
    LoadTile tile;
    tile.fmt = uint8_t(fmt);
    tile.siz = uint8_t(siz);
    // Rows wide enough for the texels and a spare word; tiles read through a
    // palette or as 32-bit RGBA sit low enough that their rows wrap the lower half.
    const uint32_t rowBytes = std::max((Width << (fmt == 0 && siz == 3 ? 2 : siz)) >> 1, 8u);
    tile.line = uint16_t((rowBytes + 7) / 8 + 1);
    tile.tmem = tlut != 0 || (fmt == 0 && siz == 3) ? 0x40 : 0x100;
    tile.palette = 5;
    return tile;
}

TEST_F(TextureCacheOnDevice, DecodesEveryFormatSizeAndPaletteModeLikeTheCpu) {
    const std::vector<uint8_t> tmem = randomTMEM(23);
    struct Case {
        uint64_t hash;
        LoadTile tile;
        uint32_t tlut;
    };
    std::vector<Case> cases;
    for (uint32_t fmt = 0; fmt <= 4; fmt++) {
        for (uint32_t siz = 0; siz <= 3; siz++) {
            for (const uint32_t tlut : {0u, TLUTModeRGBA16, TLUTModeIA16}) {
                const LoadTile tile = tileFor(fmt, siz, tlut);
                cases.push_back({TMEMHasher::hash(tmem.data(), tile, Width, Height, tlut, 5), tile, tlut});
            }
        }
    }
    // All in one pass.
    for (const Case& c : cases) {
        cache->queueGPUUploadTMEM(c.hash, 1, tmem.data(), int(tmem.size()), Width, Height, c.tlut, c.tile, true);
    }
    cache->waitForGPUUploads();
    std::vector<uint32_t> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fmt " << int(c.tile.fmt) << " siz " << int(c.tile.siz) << " tlut "
                                        << std::hex << c.tlut);
        const Texture* texture = shown(c.hash);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->format, sorvo::RenderFormat::R8G8B8A8_UNORM);
        EXPECT_EQ(texture->bytesTMEM, tmem);
        TMEMDecoder::decodeToRGBA32(tmem.data(), c.tile, Width, Height, c.tlut, expected);
        ASSERT_EQ(readRGBA(*texture), expected);
    }
}

TEST_F(TextureCacheOnDevice, UndecodedUploadsKeepTheirBytesOnly) {
    const std::vector<uint8_t> tmem = randomTMEM(5);
    cache->queueGPUUploadTMEM(1, 3, nullptr, 0, 16, 8, 0, LoadTile{}, false);
    cache->queueGPUUploadTMEM(2, 3, tmem.data(), int(tmem.size()), 16, 8, 0, LoadTile{}, false);
    cache->waitForGPUUploads();

    const Texture* empty = shown(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->texture, nullptr);
    ASSERT_NE(empty->tmem, nullptr);
    EXPECT_TRUE(empty->bytesTMEM.empty());
    EXPECT_EQ(empty->creationFrame, 3u);
    EXPECT_EQ(empty->width, 16u);

    const Texture* raw = shown(2);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->texture, nullptr);
    EXPECT_EQ(raw->format, sorvo::RenderFormat::R8_UINT);
    EXPECT_EQ(readTexture(raw->tmem.get(), sorvo::RenderFormat::R8_UINT, TMEMBytes, 1), tmem);
}

TEST_F(TextureCacheOnDevice, WaitingReturnsOnlyOnceEveryQueuedUploadIsInTheMap) {
    cache->waitForGPUUploads();
    const std::vector<uint8_t> tmem = randomTMEM(9);
    const LoadTile tile = tileFor(2, 1, TLUTModeRGBA16);
    // Another thread keeps queueing; whatever was queued before a wait began
    // is in the map when it returns, however the passes fell.
    std::atomic<uint64_t> queued{0};
    std::thread producer([&] {
        for (uint64_t hash = 1; hash <= 200; hash++) {
            cache->queueGPUUploadTMEM(hash, 0, tmem.data(), int(tmem.size()), 8, 8, TLUTModeRGBA16, tile, true);
            queued.store(hash, std::memory_order_release);
        }
    });
    for (int i = 0; i < 20; i++) {
        const uint64_t before = queued.load(std::memory_order_acquire);
        cache->waitForGPUUploads();
        for (uint64_t hash = 1; hash <= before; hash++) {
            uint32_t index = 0;
            ASSERT_TRUE(cache->useTexture(hash, 0, index)) << hash;
        }
    }
    producer.join();
    cache->waitForGPUUploads();
    EXPECT_EQ(cache->textureMap.getMaxIndex(), 200u);
}

TEST_F(TextureCacheOnDevice, EvictedTexturesAreDeletedOnlyWhenTheLockCountReturnsToZero) {
    auto evictedCount = [this] {
        std::lock_guard lock(cache->cacheMutex);
        return cache->textureMap.evictedTextures.size();
    };
    cache->queueGPUUploadTMEM(1, 0, nullptr, 0, 4, 4, 0, LoadTile{}, false);
    cache->queueGPUUploadTMEM(2, 0, nullptr, 0, 4, 4, 0, LoadTile{}, false);
    cache->waitForGPUUploads();

    cache->incrementLock();
    cache->incrementLock();
    std::vector<uint64_t> hashes;
    EXPECT_TRUE(cache->evict(100, hashes));
    EXPECT_EQ(hashes.size(), 2u);
    EXPECT_EQ(evictedCount(), 2u);
    cache->decrementLock();
    EXPECT_EQ(evictedCount(), 2u);
    cache->decrementLock();
    EXPECT_EQ(evictedCount(), 0u);

    // Evicted with no lock held: kept until a later unlock reaches 0.
    cache->queueGPUUploadTMEM(3, 100, nullptr, 0, 4, 4, 0, LoadTile{}, false);
    cache->waitForGPUUploads();
    EXPECT_TRUE(cache->evict(200, hashes));
    EXPECT_EQ(evictedCount(), 1u);
    cache->incrementLock();
    cache->decrementLock();
    EXPECT_EQ(evictedCount(), 0u);
}

TEST_F(TextureCacheOnDevice, StreamThreadCountersAndIdleShutdown) {
    makeCache(4);
    cache->waitForAllStreamThreads(false);
    EXPECT_EQ(cache->getAverageStreamLoadTime(), 0u);
    cache->addStreamLoadTime(10);
    cache->addStreamLoadTime(21);
    EXPECT_EQ(cache->getAverageStreamLoadTime(), 15u);
    cache->resetStreamPerformanceCounters();
    EXPECT_EQ(cache->getAverageStreamLoadTime(), 0u);
    // Destroying a cache whose threads all wait returns at once.
    makeCache(2);
}

} // namespace
} // namespace Vesk::test
