/*
 * Tests ThreadedBufferUploader on a Vulkan device fixture: first its static allocationSize rule,
 * then uploads whose barriers and copies are captured by a RecordingCommandList that wraps the
 * fixture's list, with buffer contents read back from the GPU. Each Upload gives a source array,
 * the element range already uploaded and the new end, the stride, buffer flags, view formats and
 * the target BufferPair. upload always runs submit, the before-barrier, copy and after-barrier
 * steps, then waits for the copy thread and then for the GPU, so results are complete when it
 * returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "morvex_test/recording_command_list.h"
#include "vesk_framebuffers/vesk_buffer_uploader.h"
#include "vulkan_fixture.h"

namespace {

using sorvo::RenderBufferFlag::FORMATTED;
using sorvo::RenderBufferFlag::STORAGE;
using Vesk::BufferPair;
using Vesk::BufferUploader;
using Vesk::ThreadedBufferUploader;
using Vesk::test::RecordingCommandList;

class BufferUploaderTest : public sorvo::test::VulkanTest {
protected:
    // Submits, records the three steps into the fixture's list, waits for the
    // copy thread and then for the GPU.
    RecordingCommandList upload(ThreadedBufferUploader& uploader, const std::vector<BufferUploader::Upload>& uploads) {
        RecordingCommandList recording(list.get());
        uploader.submit(nullptr, uploads);
        // Recorded first, so a call list holding only "begin" means the uploader recorded nothing.
        recording.begin();
        uploader.commandListBeforeBarriers(&recording);
        uploader.commandListCopyResources(&recording);
        uploader.commandListAfterBarriers(&recording);
        uploader.wait();
        submitAndWait();
        return recording;
    }

    std::vector<uint32_t> readWords(BufferPair& pair, size_t count) {
        // Read from the default buffer, the one copies write into.
        const std::vector<uint8_t> bytes = readBuffer(pair.defaultBuffer.get(), count * 4);
        std::vector<uint32_t> words(count);
        std::memcpy(words.data(), bytes.data(), count * 4);
        return words;
    }
};

TEST(BufferUploaderSizes, GrowByHalfInStepsOf256Bytes) {
    // The required size plus half of it, halved as an integer, rounded up to a multiple of 256
    // with 256 as the least: 171 + 85 = 256 stays 256, 172 + 86 = 258 becomes 512, and 400 + 200 =
    // 600 becomes 768.
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 256},   {1, 256},   {170, 256},  {171, 256},
                                                   {172, 512}, {400, 768}, {800, 1280}, {1024, 1536}};
    for (auto [required, size] : cases) {
        EXPECT_EQ(ThreadedBufferUploader::allocationSize(required), size) << required;
    }
}

TEST_F(BufferUploaderTest, AnEmptyArrayStillGetsBuffersAndViewsButNothingIsRecorded) {
    ThreadedBufferUploader uploader(device.get());
    BufferPair colors;
    BufferPair indices;
    std::vector<uint8_t> empty;
    const RecordingCommandList recording =
        upload(uploader, {{empty.data(),
                           0,
                           0,
                           1,
                           FORMATTED | STORAGE,
                           {sorvo::RenderFormat::R8_UINT, sorvo::RenderFormat::R8_SINT},
                           &colors},
                          {nullptr, 0, 0, 2, FORMATTED, {sorvo::RenderFormat::R16_UINT}, &indices}});
    // Zero elements still get the 256-byte minimum for both buffers.
    for (BufferPair* pair : {&colors, &indices}) {
        EXPECT_EQ(pair->allocatedSize, 256u);
        ASSERT_NE(pair->defaultBuffer, nullptr);
        ASSERT_NE(pair->uploadBuffer, nullptr);
    }
    // One formatted view per listed format: two for colors, one for indices.
    EXPECT_EQ(colors.formattedViews.size(), 2u);
    EXPECT_EQ(indices.formattedViews.size(), 1u);
    // With nothing to copy, no barrier or copy is recorded.
    EXPECT_TRUE(recording.barrierCalls.empty());
    EXPECT_TRUE(recording.copies.empty());
}

TEST_F(BufferUploaderTest, AGrowingArrayIsCopiedWholeIntoLargerBuffersThenOnlyByItsNewPart) {
    ThreadedBufferUploader uploader(device.get());
    BufferPair pair;
    std::vector<uint32_t> words(250);
    std::iota(words.begin(), words.end(), 0xA0000000u);

    RecordingCommandList first = upload(uploader, {{words.data(), 0, 100, 4, STORAGE, {}, &pair}});
    // 100 elements of 4 bytes need 400; 400 + 200 = 600 rounds up to 768.
    EXPECT_EQ(pair.allocatedSize, 768u);
    ASSERT_EQ(first.copies.size(), 1u);
    EXPECT_EQ(first.copies[0].size, 400u);

    // 200 elements need 800 bytes: new buffers of 1280, and [0, 200) again.
    const sorvo::RenderBuffer* before = pair.defaultBuffer.get();
    RecordingCommandList second = upload(uploader, {{words.data(), 100, 200, 4, STORAGE, {}, &pair}});
    EXPECT_EQ(pair.allocatedSize, 1280u);
    EXPECT_NE(pair.defaultBuffer.get(), before);
    ASSERT_EQ(second.copies.size(), 1u);
    EXPECT_EQ(second.copies[0].destination.offset, 0u);
    // New buffers start empty, so the whole array is copied again from offset 0, not just elements
    // 100 to 200.
    EXPECT_EQ(second.copies[0].size, 800u);

    // Enough room: only the appended elements travel.
    words[10] = 0x12345678;
    RecordingCommandList third = upload(uploader, {{words.data(), 200, 250, 4, STORAGE, {}, &pair}});
    EXPECT_EQ(pair.allocatedSize, 1280u);
    ASSERT_EQ(third.copies.size(), 1u);
    EXPECT_EQ(third.copies[0].destination.offset, 800u);
    EXPECT_EQ(third.copies[0].source.offset, 800u);
    // 50 new elements: 200 bytes at byte 800 in both buffers.
    EXPECT_EQ(third.copies[0].size, 200u);
    ASSERT_EQ(third.barrierCalls.size(), 2u);
    EXPECT_EQ(third.barrierCalls[0].stages, sorvo::RenderBarrierStage::COPY);
    EXPECT_EQ(third.barrierCalls[0].buffers.at(0).access, 2u);
    // One barrier set before the copy and one after it.
    EXPECT_EQ(third.barrierCalls[1].stages, sorvo::RenderBarrierStage::ALL);
    EXPECT_EQ(third.barrierCalls[1].buffers.at(0).access, 1u);

    std::vector<uint32_t> expected(words.begin(), words.end());
    expected[10] = 0xA000000A;
    EXPECT_EQ(readWords(pair, 250), expected);
}

TEST_F(BufferUploaderTest, OnlyValidUploadsAreCopiedAndFenced) {
    ThreadedBufferUploader uploader(device.get());
    BufferPair a, b, c;
    std::vector<uint32_t> words = {1, 2, 3, 4};
    upload(uploader, {{words.data(), 0, 4, 4, STORAGE, {}, &a}, {words.data(), 0, 4, 4, STORAGE, {}, &b}});

    // Unchanged and absent arrays: nothing at all is recorded.
    RecordingCommandList idle =
        upload(uploader, {{words.data(), 4, 4, 4, STORAGE, {}, &a}, {nullptr, 0, 4, 4, STORAGE, {}, &b}});
    EXPECT_TRUE(idle.calls.size() == 1 && idle.calls[0] == "begin");

    RecordingCommandList mixed = upload(uploader, {{words.data(), 2, 4, 4, STORAGE, {}, &a},
                                                   {words.data(), 3, 3, 4, STORAGE, {}, &b},
                                                   {words.data(), 0, 4, 4, STORAGE, {}, &c}});
    ASSERT_EQ(mixed.barrierCalls.size(), 2u);
    // The first barrier covers only the two buffers with copies.
    EXPECT_EQ(mixed.barrierCalls[0].buffers.size(), 2u);
    EXPECT_EQ(mixed.copies.size(), 2u);
    EXPECT_EQ(readWords(c, 4), words);
}

TEST_F(BufferUploaderTest, WaitReturnsAtOnceWithNothingPending) {
    ThreadedBufferUploader uploader(device.get());
    // The second call checks that a finished wait leaves nothing pending.
    uploader.wait();
    uploader.wait();
}

} // namespace
