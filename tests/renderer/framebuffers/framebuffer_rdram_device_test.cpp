// Framebuffers between RDRAM and the GPU on lavapipe: the CPU's writes into a
// 320x240 RGBA16 framebuffer counted and turned into changes or a discard,
// the comparison carried over from one frame's write-back to the next frame's
// read, and write-backs that start or end inside a word leaving the
// neighbouring bytes alone.

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "framebuffers_on_device.h"
#include "n64_pixel_reference.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// The test image is a 320 x 240, 2-byte-per-pixel framebuffer at 1 MiB.
constexpr uint32_t Address = 0x100000;
constexpr uint32_t Width = 320;
constexpr uint32_t Height = 240;

class FramebufferRDRAM : public FramebuffersOnDevice {
protected:
    // Fills RDRAM with 16-bit values from a seeded generator, so each test's image repeats across
    // runs. It then registers the whole 153600-byte image for tracking as a 2-byte, fmt 0
    // framebuffer.
    Framebuffer* makeImage(uint32_t seed) {
        std::mt19937 random(seed);
        for (uint32_t i = 0; i < Width * Height; i++) putHalf(Address + 2 * i, uint16_t(random()));
        Framebuffer* fb = manager->getFramebuffer(Address, 2, Width, Height);
        fb->fmt = 0;
        fb->ramBytes = Width * Height * 2;
        return fb;
    }

    // One RDRAM check as the frame state makes it: the changed framebuffers
    // uploaded inside one execution of the worker.
    void check(bool canDiscard) {
        std::vector<FramebufferRecord*> changed;
        // With true, the stored hashes are updated, so each check() reports only what changed
        // since the previous check.
        manager->checkRAM(view(), changed, true);
        operations.clear();
        discards.clear();
        begin();
        // Change textures are taken from changePool. Discards land in `discards` and uploads in
        // `operations`, which were cleared above so each check's results stand alone.
        manager->uploadRAM(worker.get(), changed.data(), uint32_t(changed.size()), changePool, view(), canDiscard,
                           operations, discards);
        execute();
    }

    std::vector<FramebufferOperation> operations;
    std::vector<uint32_t> discards;
};

TEST_F(FramebufferRDRAM, CPUWritesAreCountedIntoChanges) {
    Framebuffer* fb = makeImage(1);
    check(false);
    // The first read converts every pixel.
    ASSERT_EQ(operations.size(), 1u);
    // The first upload counts all 320 * 240 * 2 bytes as modified.
    EXPECT_EQ(fb->modifiedBytes, Width * Height * 2);
    FramebufferChange* first = changePool.get(operations[0].writeChanges.id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->width, 320u);
    // Change textures are sized up from the image: 240 rows become 256 here, and the pool test
    // below turns 300 x 17 into 320 x 32.
    EXPECT_EQ(first->height, 256u);
    const std::vector<uint32_t> colors = readColors(first->pixelTexture.get(), Width, Height);
    const std::vector<uint8_t> marks = readTexture(first->booleanTexture.get(), RenderFormat::R8_UINT, Width, Height);
    for (uint32_t i = 0; i < Width * Height; i++) {
        // byteAt reads in N64 byte order, so a pixel's first byte is the high half of its 16-bit
        // word.
        const uint32_t word = uint32_t(byteAt(Address + 2 * i)) << 8 | byteAt(Address + 2 * i + 1);
        ASSERT_EQ(colors[i], colorToRGBA8(unpackPixel(word, 2, 0))) << i;
        ASSERT_EQ(marks[i], 1) << i;
    }

    // 1000 pixels written by the CPU: counted on the GPU, marked, converted.
    std::mt19937 random(2);
    std::set<uint32_t> written;
    while (written.size() < 1000) written.insert(random() % (Width * Height));
    // The high byte is inverted and the low byte becomes 0xFF, so each of the 1000 distinct pixels
    // changes. The expected count is 2000, two bytes per pixel.
    for (uint32_t pixel : written) putHalf(Address + 2 * pixel, uint16_t(~(byteAt(Address + 2 * pixel) << 8)));
    // The counter and pool are reset so the next check counts only this step's writes.
    fb->modifiedBytes = 0;
    changePool.reset();
    check(false);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(fb->modifiedBytes, 2000u);
    FramebufferChange* change = changePool.get(operations[0].writeChanges.id);
    ASSERT_NE(change, nullptr);
    // After the pool reset the same change object is reused.
    EXPECT_EQ(change, first);
    const std::vector<uint8_t> changedMarks =
        readTexture(change->booleanTexture.get(), RenderFormat::R8_UINT, Width, Height);
    for (uint32_t i = 0; i < Width * Height; i++) ASSERT_EQ(changedMarks[i], written.count(i) ? 1 : 0) << i;

    // The same bytes again: no change to count.
    changePool.reset();
    // Clearing the hash forces checkRAM to report fb again although RDRAM is unchanged. The GPU
    // comparison then finds no byte to add, so the count stays 2000.
    fb->ramHash = 0;
    check(false);
    EXPECT_EQ(fb->modifiedBytes, 2000u);
}

TEST_F(FramebufferRDRAM, AQuarterRewrittenIsDiscardedOneByteLessIsNot) {
    Framebuffer* fb = makeImage(3);
    check(false);
    // 19200 pixels is a quarter of 76800. At 19199 the change is uploaded; at 19200 the
    // framebuffer is discarded instead.
    for (const uint32_t pixels : {19199u, 19200u}) {
        SCOPED_TRACE(pixels);
        fb->modifiedBytes = 0;
        changePool.reset();
        for (uint32_t i = 0; i < pixels; i++) {
            // Both bytes are inverted. The second pass inverts the same pixels again, so each
            // still differs from what the first pass uploaded, and pixel 19199 differs for the
            // first time.
            putHalf(Address + 2 * i, uint16_t(~(byteAt(Address + 2 * i) << 8 | byteAt(Address + 2 * i + 1))));
        }
        check(true);
        EXPECT_EQ(fb->modifiedBytes, 2 * pixels);
        EXPECT_EQ(discards.size(), pixels == 19200u ? 1u : 0u);
        EXPECT_EQ(operations.size(), pixels == 19200u ? 0u : 1u);
    }
    manager->performDiscards(discards);
    EXPECT_EQ(manager->find(Address), nullptr);
}

TEST_F(FramebufferRDRAM, AWriteBackIsWhatTheNextFrameComparesWith) {
    Framebuffer* fb = makeImage(4);
    check(false);
    // The target is made while RDRAM still holds the image, and the image's bytes are saved for
    // comparison.
    RenderTarget* target = loadTarget(*manager, fb, {1.0f, 1.0f});
    const std::vector<uint8_t> image(rdram.begin() + Address, rdram.begin() + Address + Width * Height * 2);

    // Frame 1 writes the target back over a cleared image.
    std::fill(rdram.begin() + Address, rdram.begin() + Address + Width * Height * 2, 0);
    // The buffer history is reset before each frame's copy, as a new frame would do.
    fb->nativeTarget.resetBufferHistory();
    begin();
    fb->copyRenderTargetToNative(worker.get(), target, Width, 0, Height, fb->fmt, *library);
    execute();
    // The write-back restores the exact original bytes over the zeroed region.
    fb->copyNativeToRAM(view(), Width, 0, Height);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), rdram.begin() + Address));

    // Frame 2: the CPU changes ten pixels; only those differ from the write-back.
    fb->nativeTarget.resetBufferHistory();
    // Pixels 0, 997, ..., 8973 get new values: 10 pixels, or 20 bytes.
    for (uint32_t i = 0; i < 10; i++) putHalf(Address + 2 * (i * 997), uint16_t(0x1234 + i));
    fb->modifiedBytes = 0;
    changePool.reset();
    check(false);
    // Only those 20 bytes count, so the comparison base is the written-back image, not the zeroed
    // RDRAM or the first read.
    EXPECT_EQ(fb->modifiedBytes, 20u);
}

TEST_F(FramebufferRDRAM, WriteBacksLeaveTheNeighbouringBytesAlone) {
    // 8-bit intensity rows of 13 bytes: rows and the image end inside words.
    constexpr uint32_t RowWidth = 13;
    constexpr uint32_t Rows = 3;
    // With siz 1, 13-byte rows and 3 rows (39 bytes), starting at offsets 0, 2 and 3 of a word
    // leaves the start, the row ends and the image end inside words.
    for (const uint32_t address : {0x100000u, 0x100002u, 0x100003u}) {
        SCOPED_TRACE(address);
        // 0x5A marks every byte outside the image so a stray write shows up.
        std::fill(rdram.begin(), rdram.end(), 0x5A);
        std::vector<uint8_t> image(RowWidth * Rows);
        for (uint32_t i = 0; i < image.size(); i++) image[i] = uint8_t(0x10 + i);
        putBytes(address, image);
        Framebuffer* fb = manager->getFramebuffer(address, 1, RowWidth, Rows);
        fb->fmt = 4;
        fb->ramBytes = RowWidth * Rows;
        RenderTarget* target = loadTarget(*manager, fb, {1.0f, 1.0f});

        // The image bytes are zeroed so that only the write-back can restore them.
        putBytes(address, std::vector<uint8_t>(image.size(), 0));
        fb->nativeTarget.resetBufferHistory();
        begin();
        fb->copyRenderTargetToNative(worker.get(), target, RowWidth, 0, Rows, fb->fmt, *library);
        execute();
        fb->copyNativeToRAM(view(), RowWidth, 0, Rows);
        // Checks 8 bytes on each side as well as the image itself.
        for (uint32_t a = address - 8; a < address + image.size() + 8; a++) {
            const bool inside = a >= address && a < address + image.size();
            ASSERT_EQ(byteAt(a), inside ? image[a - address] : 0x5A) << a - address;
        }
        // Each start address gets a fresh framebuffer and target, so this one is removed first.
        manager->performDiscards({address});
        targets->destroyAll();
    }
}

TEST_F(FramebufferRDRAM, ChangePoolsRecycleBySizeAndType) {
    // 300 x 17 is served by a 320 x 32 change.
    FramebufferChange* a = changePool.use(worker.get(), FramebufferChange::Type::Color, 300, 17, false);
    EXPECT_EQ(a->width, 320u);
    EXPECT_EQ(a->height, 32u);
    // While a is in use, another colour request gets its own change, also 320 wide.
    FramebufferChange* b = changePool.use(worker.get(), FramebufferChange::Type::Color, 310, 30, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(b->width, 320u);
    // Depth changes come from a separate set: the same size as a still gives a new object.
    FramebufferChange* depth = changePool.use(worker.get(), FramebufferChange::Type::Depth, 300, 17, false);
    EXPECT_NE(depth, a);
    EXPECT_NE(depth, b);
    changePool.reset();
    // After reset, a 290 x 20 depth request fits the existing 320 x 32 depth change, and the
    // colour request gets a back.
    EXPECT_EQ(changePool.use(worker.get(), FramebufferChange::Type::Depth, 290, 20, false), depth);
    EXPECT_EQ(changePool.use(worker.get(), FramebufferChange::Type::Color, 300, 17, false), a);
    EXPECT_EQ(changePool.get(99), nullptr);
    // Releasing an unknown id does nothing; releasing a clears its used flag but keeps its id.
    changePool.release(99);
    changePool.release(a->id);
    EXPECT_FALSE(a->used);
    EXPECT_EQ(a->id, 1u);
    // Ids are assigned 1, 2, 3 in order of creation, so depth is 3.
    EXPECT_EQ(depth->id, 3u);
}

TEST_F(FramebufferRDRAM, StorageReadsNothingWithoutASnapshot) {
    Framebuffer* fb = makeImage(5);
    FramebufferStorage storage;
    begin();
    // With no snapshot stored, the read returns null and takes nothing from the pool.
    EXPECT_EQ(fb->readChangeFromStorage(worker.get(), storage, changePool, Framebuffer::Type::Color, 0, 0, 0, Height,
                                        *library),
              nullptr);
    execute();
    EXPECT_TRUE(changePool.changes.empty());
    // Snapshots RDRAM under pair 0, which the read below then finds.
    manager->storeRAM(storage, view(), 0);
    begin();
    const FramebufferChange* change = fb->readChangeFromStorage(worker.get(), storage, changePool,
                                                                Framebuffer::Type::Color, 0, 0, 0, Height, *library);
    execute();
    ASSERT_NE(change, nullptr);
    const std::vector<uint32_t> colors = readColors(change->pixelTexture.get(), Width, Height);
    // Pixel 100's colour must match the N64 word stored in the snapshot.
    const uint32_t word = uint32_t(byteAt(Address + 2 * 100)) << 8 | byteAt(Address + 2 * 100 + 1);
    EXPECT_EQ(colors[100], colorToRGBA8(unpackPixel(word, 2, 0)));
}

} // namespace
} // namespace Vesk::test
