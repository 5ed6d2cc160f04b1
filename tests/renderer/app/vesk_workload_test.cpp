/*
 * Tests WorkloadSlot. begin resets per-submission state and reseeds DrawData with one default
 * entry per transform, viewport and group array. addFramebufferPair reuses an empty last pair.
 * updateDrawDataRanges followed by uploadDrawData hands each array's changed range to a
 * BufferUploader, and nextDrawDataRanges starts the next range where the last one ended.
 * updateOutputBuffers grows the GPU output buffers only when the counts outgrow them.
 * CapturingUploader records upload lists without a device; only the output-buffer test needs the
 * Vulkan fixture.
 */
#include <gtest/gtest.h>

#include "vesk_app/vesk_workload.h"
#include "vulkan_fixture.h"

namespace Vesk::test {
namespace {

using namespace sorvo::RenderBufferFlag;

// Keeps what it was asked to upload.
class CapturingUploader : public BufferUploader {
public:
    // Assignment replaces the list, so uploads always holds only the latest call's requests.
    void submit(RenderWorker*, const std::vector<Upload>& list) override { uploads = list; }
    void commandListBeforeBarriers(sorvo::RenderCommandList*) override {}
    void commandListCopyResources(sorvo::RenderCommandList*) override {}
    void commandListAfterBarriers(sorvo::RenderCommandList*) override {}
    void wait() override {}
    std::vector<Upload> uploads;
};

TEST(WorkloadSlot, AResetSlotHasOneEmptyPairAndTheSeedEntries) {
    WorkloadSlot slot;
    // A pair and a vertex are added before begin to show that begin discards both.
    slot.addFramebufferPair(0x1000, 0, 2, 320, 0);
    slot.data.pos.push_back({1.0f, 2.0f, 3.0f});
    slot.begin(7);
    EXPECT_EQ(slot.submissionId(), 7u);
    EXPECT_EQ(slot.fbPairCount, 0u);
    // begin keeps one pair slot allocated but empty, while fbPairCount is 0.
    ASSERT_GE(slot.fbPairs.size(), 1u);
    EXPECT_TRUE(slot.fbPairs[0].isEmpty());
    EXPECT_EQ(slot.currentFramebufferPairIndex(), 0u);
    EXPECT_TRUE(slot.data.pos.empty());
    const DrawData& data = slot.data;
    EXPECT_EQ(data.viewTransforms.size(), 1u);
    EXPECT_EQ(data.projTransforms.size(), 1u);
    EXPECT_EQ(data.viewProjTransforms.size(), 1u);
    EXPECT_EQ(data.worldTransforms.size(), 1u);
    // The seeded world transform has 1 on the diagonal and 0 off it, as identity does.
    EXPECT_EQ(data.worldTransforms[0][2][2], 1.0f);
    EXPECT_EQ(data.worldTransforms[0][2][1], 0.0f);
    ASSERT_EQ(data.rspViewportVector.size(), 1u);
    EXPECT_EQ(data.rspViewportVector[0].scale.x, 1.0f);
    EXPECT_EQ(data.rspViewportVector[0].translate.x, 0.0f);
    EXPECT_EQ(data.viewportClipRatios, (std::vector<int16_t>{1, 1, -1, -1}));
    EXPECT_EQ(data.viewportOrigins, std::vector<uint16_t>{0});
    ASSERT_EQ(data.transformGroups.size(), 1u);
    EXPECT_EQ(data.transformGroups[0], TransformGroup{});
    EXPECT_EQ(data.worldTransformGroups, std::vector<uint32_t>{0});
    EXPECT_EQ(data.viewProjTransformGroups, std::vector<uint32_t>{0});
    EXPECT_EQ(data.worldTransformVertexStarts, std::vector<uint32_t>{0});
}

TEST(WorkloadSlot, AnEmptyLastPairIsReusedElsePairsAreAppended) {
    WorkloadSlot slot;
    // True means the pair count grew. The first call adds pair 0. The second call reuses that
    // pair, since it has no game calls, and overwrites its colour image. Giving pair 0 three game
    // calls makes the third call append.
    EXPECT_TRUE(slot.addFramebufferPair(0x1000, 0, 2, 320, 0x2000));
    EXPECT_FALSE(slot.addFramebufferPair(0x3000, 0, 3, 640, 0));
    EXPECT_EQ(slot.fbPairCount, 1u);
    EXPECT_EQ(slot.fbPairs[0].colorImage.address, 0x3000u);
    EXPECT_EQ(slot.fbPairs[0].colorImage.width, 640u);
    slot.fbPairs[0].gameCallCount = 3;
    EXPECT_TRUE(slot.addFramebufferPair(0x4000, 0, 2, 320, 0));
    EXPECT_EQ(slot.fbPairCount, 2u);
    EXPECT_EQ(slot.currentFramebufferPairIndex(), 1u);
    slot.fbPairs[1].gameCallCount = 2;
    // The slot total sums its pairs: 3 + 2 = 5.
    EXPECT_EQ(slot.gameCallCount(), 5u);
}

TEST(WorkloadSlot, UploadsCarryEachArraysChangedRangeToItsPair) {
    WorkloadSlot slot;
    slot.raytracing = true;
    for (int v = 0; v < 10; v++) {
        slot.data.pos.push_back({1.0f, 2.0f, 3.0f});
        slot.data.normCol.push_back({1, 2, 3, 4});
        slot.data.worldIndices.push_back(0);
    }
    slot.data.faceIndices = {0, 1, 2};
    slot.data.rdpParams.resize(2);
    slot.data.rawPositions.resize(8);
    CapturingUploader uploader;
    // Ranges must be updated before the upload, which reads them.
    slot.updateDrawDataRanges();
    slot.uploadDrawData(nullptr, &uploader);
    ASSERT_EQ(uploader.uploads.size(), 23u);

    struct Expected {
        size_t row;
        uint32_t pair;
        uint64_t end;
        uint64_t stride;
        uint32_t flags;
        size_t views;
    };
    // End and stride per row, worked out. Ten positions of three floats give 30 elements of 4
    // bytes. Ten colours of four bytes give 40 one-byte elements with two views. Ten world indices
    // are 2 bytes each. Three face indices, two 128-byte RDP parameter entries, and eight raw
    // positions. From row 14 on, the row number no longer matches the pair number.
    const Expected expected[] = {
        {0, 0, 30, 4, FORMATTED, 1},                                       // positions as floats
        {4, 4, 40, 1, FORMATTED | STORAGE, 2},                             // colours as bytes, two views
        {6, 6, 10, 2, FORMATTED | STORAGE, 1},                             // world indices
        {11, 11, 3, 4, INDEX | STORAGE | ACCELERATION_STRUCTURE_INPUT, 0}, // face indices
        {13, 13, 2, 128, STORAGE, 0},                                      // RDP parameters
        {14, 16, 0, 20, STORAGE, 0},                                       // render parameters
        {20, 27, 8, 4, VERTEX, 0},                                         // vertex stream A
    };
    for (const Expected& e : expected) {
        const BufferUploader::Upload& upload = uploader.uploads[e.row];
        EXPECT_EQ(upload.bufferPair, &slot.drawBuffers.pairs[e.pair]) << e.row;
        EXPECT_EQ(upload.begin, 0u) << e.row;
        EXPECT_EQ(upload.end, e.end) << e.row;
        EXPECT_EQ(upload.stride, e.stride) << e.row;
        EXPECT_EQ(upload.bufferFlags, e.flags) << e.row;
        EXPECT_EQ(upload.formats.size(), e.views) << e.row;
    }

    // A second flush with nothing appended uploads empty ranges; two more
    // vertices upload just those.
    slot.nextDrawDataRanges();
    // nextDrawDataRanges moves each range start to the old end, so nothing is uploaded twice. Two
    // more positions then give 6 floats, from 30 to 36.
    slot.updateDrawDataRanges();
    slot.uploadDrawData(nullptr, &uploader);
    for (const BufferUploader::Upload& upload : uploader.uploads) EXPECT_EQ(upload.begin, upload.end);
    slot.data.pos.push_back({0.0f, 0.0f, 0.0f});
    slot.data.pos.push_back({0.0f, 0.0f, 0.0f});
    slot.nextDrawDataRanges();
    slot.updateDrawDataRanges();
    slot.uploadDrawData(nullptr, &uploader);
    EXPECT_EQ(uploader.uploads[0].begin, 30u);
    EXPECT_EQ(uploader.uploads[0].end, 36u);

    // Transforms go in a separate list. The first upload has a stride of 64, the size of a 4 x 4
    // float matrix.
    slot.uploadTransforms(nullptr, &uploader);
    ASSERT_EQ(uploader.uploads.size(), 2u);
    EXPECT_EQ(uploader.uploads[0].bufferPair, &slot.drawBuffers.pairs[24]);
    EXPECT_EQ(uploader.uploads[1].bufferPair, &slot.drawBuffers.pairs[23]);
    EXPECT_EQ(uploader.uploads[0].stride, 64u);
    EXPECT_EQ(uploader.uploads[1].end, 1u);
}

class WorkloadOutputBuffersTest : public sorvo::test::VulkanTest {};

TEST_F(WorkloadOutputBuffersTest, OutputBuffersGrowOnlyWhenTheVertexOrIndexCountOutgrowsThem) {
    {
        WorkloadSlot slot;
        slot.device = device.get();
        slot.updateOutputBuffers(nullptr);
        // No buffer is created while there are no vertices or indices.
        for (const ComputedBuffer& output : slot.outputBuffers.buffers) EXPECT_EQ(output.buffer, nullptr);

        slot.data.worldIndices.resize(10);
        slot.testZIndexCount = 30;
        slot.updateOutputBuffers(nullptr);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::ScreenPos].allocatedSize, 256u);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::ScreenTc].allocatedSize, 256u);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::TestZIndices].allocatedSize, 256u);
        slot.outputBuffers.buffers[OutputBuffers::ScreenPos].computedSize = 160;
        const sorvo::RenderBuffer* before = slot.outputBuffers.buffers[OutputBuffers::ScreenPos].buffer.get();

        // 16 vertices still fit 256 bytes of positions (16 x 16).
        slot.data.worldIndices.resize(16);
        slot.updateOutputBuffers(nullptr);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::ScreenPos].buffer.get(), before);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::ScreenPos].computedSize, 160u);

        slot.data.worldIndices.resize(17);
        slot.updateOutputBuffers(nullptr);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::ScreenPos].allocatedSize, 512u);
        EXPECT_EQ(slot.outputBuffers.buffers[OutputBuffers::ScreenPos].computedSize, 0u);
    }
}

} // namespace
} // namespace Vesk::test
