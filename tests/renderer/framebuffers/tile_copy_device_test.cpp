// Tile copies and reinterpretations through the framebuffer manager's
// operations on lavapipe: a 16-bit framebuffer cut out of its target and read
// as 8-bit colour indices equals the CPU reference at scales 1 and 2, and the
// copies stay bounded over a hundred frames at scale 4.

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "framebuffers_on_device.h"
#include "reinterpret_reference.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// The fixture writes seeded random 16-bit pixels to RAM at Address, registers them as a 32x8
// framebuffer, and loads its render target at a chosen scale. Each test builds tile-copy and
// reinterpretation operations through the manager, then records them in the order begin,
// performOperations, execute, and only after that reads the textures or counters. Tile copies are
// looked up by the ids findTileCopyId returned, and clearUsedTileCopies runs between rounds so
// each round starts with no copies marked as used.
constexpr uint32_t Address = 0x100000;
constexpr uint32_t Width = 32;
constexpr uint32_t Height = 8;
// Key under which the palette TMEM goes into the texture cache; the reinterpretation is told to
// read it.
constexpr uint64_t PaletteHash = 0x77;

class TileCopies : public FramebuffersOnDevice {
protected:
    Framebuffer* makeImage() {
        // A fixed seed writes the same pixels on every call, so each scale is checked against
        // identical data.
        std::mt19937 random(7);
        for (uint32_t i = 0; i < Width * Height; i++) putHalf(Address + 2 * i, uint16_t(random()));
        Framebuffer* fb = manager->getFramebuffer(Address, 2, Width, Height);
        fb->fmt = 0;
        // 32 * 8 pixels at 2 bytes each: 512 bytes.
        fb->ramBytes = Width * Height * 2;
        fb->ditherPatterns = {0, 0, 0, 1};
        return fb;
    }

    Color pixelColor(uint32_t x, uint32_t y) {
        const uint32_t address = Address + 2 * (y * Width + x);
        // The byte at the lower address is the high byte of the pixel, so a pixel is read as
        // byteAt(a) << 8 | byteAt(a + 1).
        return unpackPixel(uint32_t(byteAt(address)) << 8 | byteAt(address + 1), 2, 0);
    }
};

TEST_F(TileCopies, SixteenBitPixelsReadAsColourIndicesEqualTheCPUReference) {
    std::mt19937 random(9);
    std::vector<uint8_t> tmem(4096);
    for (uint8_t& byte : tmem) byte = uint8_t(random());
    // 4096 random bytes give every palette lookup a defined value, which the CPU reference reads
    // from the same vector.
    textureCache->add(PaletteHash, makeTMEM(tmem), true);

    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Framebuffer* fb = makeImage();
        loadTarget(*manager, fb, {scale, scale});
        FramebufferTile tile;
        // The tile spans the whole 512-byte image, rows 0 to Height.
        ASSERT_TRUE(manager->makeFramebufferTile(fb, Address, Address + Width * Height * 2, 0, Height, tile, false));
        const uint64_t srcId = manager->findTileCopyId(Width, Height);
        // Twice as wide because each 16-bit source pixel becomes two 8-bit indices.
        const uint64_t dstId = manager->findTileCopyId(2 * Width, Height);
        const std::vector<FramebufferOperation> operations = {
            manager->makeTileCopyTMEM(srcId, tile),
            manager->makeTileReinterpretation(srcId, 2, 0, dstId, 1, 2, true, true, {0, 0}, {~0u, ~0u}, PaletteHash,
                                              0x8000)};
        std::set<RenderTarget*> resized;
        begin();
        manager->performOperations(worker.get(), changePool, nullptr, textureCache.get(), operations, *targets,
                                   {scale, scale}, 0, 1, &resized);
        execute();
        // None of these operations may resize a render target.
        EXPECT_TRUE(resized.empty());

        const FramebufferManager::TileCopy& src = manager->tileCopies.at(srcId);
        const FramebufferManager::TileCopy& dst = manager->tileCopies.at(dstId);
        const uint32_t s = uint32_t(scale);
        ASSERT_EQ(src.width, Width * s);
        ASSERT_EQ(src.height, Height * s);
        ASSERT_EQ(dst.width, 2 * Width * s);
        // With sampleScale 0.5, every two destination columns read one source column.
        ASSERT_EQ(dst.sampleScale, 0.5f);
        const std::vector<uint32_t> copied = readColors(src.texture.get(), src.width, src.height);
        for (uint32_t y = 0; y < src.height; y++) {
            for (uint32_t x = 0; x < src.width; x++) {
                // Each copied pixel equals the RAM pixel it was scaled from, e.g. at scale 2, x =
                // 5 reads pixel 2.
                ASSERT_EQ(copied[y * src.width + x], colorToRGBA8(pixelColor(x / s, y / s))) << x << ", " << y;
            }
        }

        interop::FbReinterpretCB c;
        c.resolution = {dst.width, dst.height};
        c.sampleScale = 0.5f;
        c.srcSiz = 2;
        c.dstSiz = 1;
        c.dstFmt = 2;
        c.tlutFormat = 0x8001;
        c.ditherPattern = 3;
        // Built from the same timestamp and destination id so the reference dithers with the same
        // seed.
        c.ditherRandomSeed = uint32_t(manager->writeTimestamp) + uint32_t(dstId);
        const std::vector<uint32_t> indexed = readColors(dst.texture.get(), dst.width, dst.height);
        for (uint32_t y = 0; y < dst.height; y++) {
            for (uint32_t x = 0; x < dst.width; x++) {
                // For example x = 7 gives floor(3.5) = 3, a column in the scaled source, which is
                // divided by s below to find the RAM pixel.
                const uint32_t srcX = uint32_t(std::floor(float(x) * c.sampleScale));
                const Color color = pixelColor(srcX / s, y / s);
                ASSERT_EQ(indexed[y * dst.width + x], colorToRGBA8(reinterpretReference(c, color, srcX, y, x, tmem)))
                    << x << ", " << y;
            }
        }
        // Clears the used marks before the next scale starts its own round.
        manager->clearUsedTileCopies();
    }
}

TEST_F(TileCopies, APaletteMissingFromTheCacheReadsTheDummy) {
    Framebuffer* fb = makeImage();
    loadTarget(*manager, fb, {1.0f, 1.0f});
    FramebufferTile tile;
    ASSERT_TRUE(manager->makeFramebufferTile(fb, Address, Address + Width * Height * 2, 0, Height, tile, false));
    const uint64_t srcId = manager->findTileCopyId(Width, Height);
    const uint64_t dstId = manager->findTileCopyId(2 * Width, Height);
    const std::vector<FramebufferOperation> operations = {
        manager->makeTileCopyTMEM(srcId, tile),
        manager->makeTileReinterpretation(srcId, 2, 0, dstId, 1, 2, true, true, {0, 0}, {~0u, ~0u}, 0x1234, 0x8000)};
    begin();
    manager->performOperations(worker.get(), changePool, nullptr, textureCache.get(), operations, *targets,
                               {1.0f, 1.0f}, 0, 1, nullptr);
    execute();
    // The miss falls back to a dummy palette, and the reinterpretation is still set up once rather
    // than skipped.
    EXPECT_NE(manager->dummyTLUT, nullptr);
    EXPECT_EQ(manager->reinterpretSetCount, 1u);
}

TEST_F(TileCopies, CopiesStayBoundedOverAHundredFramesAtScaleFour) {
    Framebuffer* fb = makeImage();
    loadTarget(*manager, fb, {4.0f, 4.0f});
    FramebufferTile tile;
    ASSERT_TRUE(manager->makeFramebufferTile(fb, Address, Address + Width * Height * 2, 0, Height, tile, false));
    // The front end hands out the ids; this manager records the copies, as the
    // workload thread's does.
    FramebufferManager frontEnd(nullptr, nullptr, nullptr);
    // Largest sizes seen in any frame, which are bounded below.
    size_t mostCopies = 0;
    size_t mostIds = 0;
    for (uint32_t frame = 0; frame < 100; frame++) {
        // Both managers clear their used marks at the start of every frame, as a new frame begins.
        frontEnd.clearUsedTileCopies();
        manager->clearUsedTileCopies();
        std::vector<FramebufferOperation> operations;
        for (uint32_t i = 0; i < 3; i++) {
            // Widths 32, 31 and 30: three distinct copy sizes are requested each frame.
            operations.push_back(manager->makeTileCopyTMEM(frontEnd.findTileCopyId(Width - i, Height), tile));
        }
        begin();
        manager->performOperations(worker.get(), changePool, nullptr, textureCache.get(), operations, *targets,
                                   {4.0f, 4.0f}, 0, frame, nullptr);
        execute();
        mostCopies = std::max(mostCopies, manager->tileCopies.size());
        mostIds = std::max(mostIds, frontEnd.tileCopies.size());
    }
    // Three copies per frame, each kept for at most TileCopyUnusedFrames unused frames plus the
    // frame that used it.
    const size_t bound = 3 * (FramebufferManager::TileCopyUnusedFrames + 1);
    EXPECT_LE(mostCopies, bound);
    EXPECT_LE(mostIds, bound);
    // A retained copy always has its texture.
    for (const auto& [id, copy] : manager->tileCopies) EXPECT_NE(copy.texture, nullptr);
}

} // namespace
} // namespace Vesk::test
