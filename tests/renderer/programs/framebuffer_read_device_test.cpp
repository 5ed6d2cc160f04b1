// Reading RDRAM framebuffers into the renderer's targets: changed pixels are
// converted exactly as the CPU reference converts them, marked and counted;
// unchanged ones keep their colour and depth and are marked 0; the full read
// converts and marks everything and counts nothing.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "n64_pixel_reference.h"
#include "programs_on_device.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// The targets cover 16 by 8 pixels, more than the block, so the pixels around the block can be
// checked for staying untouched.
constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;
// The block: 8 by 4 pixels from (2, 1).
constexpr uint32_t BlockX = 2;
constexpr uint32_t BlockY = 1;
constexpr uint32_t BlockWidth = 8;
constexpr uint32_t BlockHeight = 4;
// The fmt value the tests pass for depth words; with it a changed pixel's new value goes to the
// depth target instead of the colour target.
constexpr uint32_t FormatDepth = 5;
// Prefilled into every colour, depth and mark texel; a texel the read leaves alone must still hold
// exactly these values, so a write outside the block or to an unchanged pixel shows up.
constexpr uint32_t UntouchedColor = 0x12345678;
constexpr float UntouchedDepth = 0.25f;
constexpr uint8_t UntouchedMark = 0xAB;

// What one read leaves behind: each vector covers the whole Width by Height target in row-major
// order, plus the counter's final value.
struct ReadResult {
    std::vector<uint32_t> colors;
    std::vector<float> depths;
    std::vector<uint8_t> marks;
    uint32_t count = 0;
};

class FramebufferReadOnDevice : public ProgramsOnDevice {
protected:
    // Uploads both element lists at RDRAM element width, prefills the three targets, resets the
    // counter with the clear program and then runs the given read record over the block. Both
    // lists must be the same length, since the loop indexes curValues by newValues' size.
    ReadResult read(const ShaderRecord& record, uint32_t siz, uint32_t fmt, const std::vector<uint32_t>& newValues,
                    const std::vector<uint32_t>& curValues) {
        const uint32_t bytes = rdramElementBytes(siz);
        // Each value keeps only the first rdramElementBytes(siz) bytes of its storage, which on a
        // little-endian host are its low bytes; e.g. siz 2 keeps the low 16 bits of each uint32.
        std::vector<uint8_t> newBytes(newValues.size() * bytes);
        std::vector<uint8_t> curBytes(curValues.size() * bytes);
        for (size_t i = 0; i < newValues.size(); i++) {
            memcpy(newBytes.data() + i * bytes, &newValues[i], bytes);
            memcpy(curBytes.data() + i * bytes, &curValues[i], bytes);
        }
        auto newBuffer = makeDataBuffer(newBytes.data(), newBytes.size());
        auto curBuffer = makeDataBuffer(curBytes.data(), curBytes.size());
        auto newView = newBuffer->createBufferFormattedView(rdramElementFormat(siz));
        auto curView = curBuffer->createBufferFormattedView(rdramElementFormat(siz));
        // The counter starts at 5 rather than 0, so a count that matches the expected changes also
        // proves the clear program reset it.
        const uint32_t staleCount = 5;
        auto counter = makeDataBuffer(&staleCount, 4);

        const std::vector<uint32_t> colors(Width * Height, UntouchedColor);
        const std::vector<float> depths(Width * Height, UntouchedDepth);
        const std::vector<uint8_t> marks(Width * Height, UntouchedMark);
        auto color = makeStorageTexture(Width, Height, RenderFormat::R8G8B8A8_UNORM, colors.data());
        auto depth = makeStorageTexture(Width, Height, RenderFormat::R32_FLOAT, depths.data());
        auto mark = makeStorageTexture(Width, Height, RenderFormat::R8_UINT, marks.data());

        FramebufferClearChangesDescriptorSet clearSet(device.get());
        clearSet.get()->setBuffer(clearSet.gOutputCount, counter.get());
        // Runs before the read so that the read counts from 0; both programs bind the same counter
        // buffer.
        runCompute(library->fbChangesClear, {clearSet.get()}, nullptr, 1, 1);

        FramebufferReadChangesDescriptorBufferSet bufferSet(device.get());
        FramebufferReadChangesDescriptorChangesSet changesSet(device.get());
        bufferSet.get()->setBuffer(bufferSet.gNewInput, newBuffer.get(), 0, nullptr, newView.get());
        bufferSet.get()->setBuffer(bufferSet.gCurInput, curBuffer.get(), 0, nullptr, curView.get());
        bufferSet.get()->setBuffer(bufferSet.gOutputCount, counter.get());
        changesSet.get()->setTexture(changesSet.gOutputChangeColor, color.get(), RenderTextureLayout::GENERAL);
        changesSet.get()->setTexture(changesSet.gOutputChangeDepth, depth.get(), RenderTextureLayout::GENERAL);
        changesSet.get()->setTexture(changesSet.gOutputChangeBoolean, mark.get(), RenderTextureLayout::GENERAL);
        interop::FbCommonCB constants;
        constants.offset = {BlockX, BlockY};
        constants.resolution = {BlockWidth, BlockHeight};
        constants.fmt = fmt;
        constants.siz = siz;
        // One group: the interface table gives the read programs 8 by 8 groups, which covers the 8
        // by 4 block; the checks below also require every pixel past the block to stay untouched.
        runCompute(record, {bufferSet.get(), changesSet.get()}, &constants, 1, 1);

        ReadResult result;
        result.colors.resize(Width * Height);
        result.depths.resize(Width * Height);
        const auto colorBytes = readTexture(color.get(), RenderFormat::R8G8B8A8_UNORM, Width, Height);
        const auto depthBytes = readTexture(depth.get(), RenderFormat::R32_FLOAT, Width, Height);
        // Copies the raw texel bytes; on a little-endian host an RGBA8 texel lands in one uint32
        // with red in the low byte, the layout colorToRGBA8 produces.
        memcpy(result.colors.data(), colorBytes.data(), colorBytes.size());
        memcpy(result.depths.data(), depthBytes.data(), depthBytes.size());
        result.marks = readTexture(mark.get(), RenderFormat::R8_UINT, Width, Height);
        const auto countBytes = readBuffer(counter.get(), 4);
        memcpy(&result.count, countBytes.data(), 4);
        return result;
    }
};

TEST_F(FramebufferReadOnDevice, ChangedPixelsAreConvertedMarkedAndCounted) {
    struct Case {
        uint32_t siz;
        uint32_t fmt;
    };
    // A fixed seed keeps the values, and so any failure, the same from run to run.
    std::mt19937 random(11);
    for (const Case c : {Case{2, 0}, Case{3, 0}, Case{1, 2}, Case{2, FormatDepth}}) {
        SCOPED_TRACE(testing::Message() << "siz " << c.siz << " fmt " << c.fmt);
        // Limits the random values to the element width: 32 bits for siz 3, 16 for siz 2, 8
        // otherwise.
        const uint32_t mask = c.siz == 3 ? 0xFFFFFFFF : c.siz == 2 ? 0xFFFF : 0xFF;
        std::vector<uint32_t> newValues(BlockWidth * BlockHeight);
        std::vector<uint32_t> curValues(newValues.size());
        uint32_t changes = 0;
        for (size_t i = 0; i < newValues.size(); i++) {
            newValues[i] = random() & mask;
            const bool changed = (random() & 1) != 0;
            // A changed element differs from the current one only in bit 0, the smallest
            // difference the read has to notice; the number of such elements is the count the
            // counter must reach.
            curValues[i] = changed ? (newValues[i] ^ 1) : newValues[i];
            changes += changed ? 1 : 0;
        }
        const ReadResult result = read(library->fbReadAnyChanges, c.siz, c.fmt, newValues, curValues);
        EXPECT_EQ(result.count, changes);
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint32_t pixel = y * Width + x;
                const bool inBlock = x >= BlockX && x < BlockX + BlockWidth && y >= BlockY && y < BlockY + BlockHeight;
                // Outside the block element is 0 only so that newValues can be indexed; changed is
                // false there, so its value never reaches an expectation.
                const uint32_t element = inBlock ? (y - BlockY) * BlockWidth + (x - BlockX) : 0;
                const bool changed = inBlock && newValues[element] != curValues[element];
                // The reference works on the value after byte swapping; e.g. a siz 2 element
                // 0x01F8 becomes 0xF801.
                const uint32_t value = endianSwap(newValues[element], c.siz);
                uint32_t expectedColor = UntouchedColor;
                float expectedDepth = UntouchedDepth;
                // A changed depth word updates only the depth texel and leaves colour at
                // UntouchedColor; a changed colour leaves depth at UntouchedDepth.
                if (changed && c.fmt == FormatDepth) {
                    expectedDepth = depthWordToFloat(value);
                } else if (changed) {
                    expectedColor = colorToRGBA8(unpackPixel(value, c.siz, c.fmt));
                }
                ASSERT_EQ(result.colors[pixel], expectedColor) << x << ", " << y;
                ASSERT_EQ(result.depths[pixel], expectedDepth) << x << ", " << y;
                // Inside the block an unchanged pixel is marked 0 rather than left at
                // UntouchedMark, so the read writes the mark of every block pixel.
                ASSERT_EQ(result.marks[pixel], inBlock ? (changed ? 1 : 0) : UntouchedMark) << x << ", " << y;
            }
        }
    }
}

TEST_F(FramebufferReadOnDevice, TheFullReadConvertsAndMarksEveryPixel) {
    std::vector<uint32_t> values(BlockWidth * BlockHeight, 0x0000);
    // 0xF801 in RDRAM byte order: opaque red.
    values[0] = 0x01F8;
    // The same list as new and current values means no pixel differs, so the colours and marks
    // below come from the full read alone.
    const ReadResult result = read(library->fbReadAnyFull, 2, 0, values, values);
    // Worked value: 0xF801 unpacks to red 31, green 0, blue 0 and coverage 1; 31 widens to (31 <<
    // 3) | (31 >> 2) = 255, so the texel is 0xFF0000FF, red in the low byte and alpha in the high
    // one, while the zero word beside it gives 0.
    EXPECT_EQ(result.colors[BlockY * Width + BlockX], 0xFF0000FFu);
    EXPECT_EQ(result.colors[BlockY * Width + BlockX + 1], 0x00000000u);
    for (uint32_t y = 0; y < Height; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            const bool inBlock = x >= BlockX && x < BlockX + BlockWidth && y >= BlockY && y < BlockY + BlockHeight;
            ASSERT_EQ(result.marks[y * Width + x], inBlock ? 1 : UntouchedMark) << x << ", " << y;
        }
    }
    // The counter began at 5 and was cleared; the full read leaves it at 0.
    EXPECT_EQ(result.count, 0u);
}

TEST_F(FramebufferReadOnDevice, KnownDepthWordsDecode) {
    // Worked value for 0x2000: exponent (0x2000 >> 13) & 7 = 1 and mantissa 0, so z = 0x40000 -
    // 0x20000 = 131072 and 131072 / 262143 = 0.5000019; 0xFFFC has exponent 7 and mantissa 0x7FF,
    // giving 2047 + 260096 = 262143, exactly 1.
    const uint32_t words[5] = {0x0000, 0x2000, 0x6CCC, 0xD708, 0xFFFC};
    const float depths[5] = {0.0f, 0.5000019f, 0.8999973f, 0.9900016f, 1.0f};
    std::vector<uint32_t> values(BlockWidth * BlockHeight, 0);
    for (uint32_t i = 0; i < 5; i++) {
        // The words are stored in RDRAM byte order, the order the program reads, while the
        // reference decodes them unswapped.
        values[i] = endianSwap(words[i], 2);
    }
    const ReadResult result = read(library->fbReadAnyFull, 2, FormatDepth, values, values);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_NEAR(result.depths[BlockY * Width + BlockX + i], depths[i], 5e-7f) << std::hex << words[i];
        // Besides the tolerance against the known floats, the program must match the reference
        // decode exactly.
        EXPECT_EQ(result.depths[BlockY * Width + BlockX + i], depthWordToFloat(words[i]));
    }
}

} // namespace
} // namespace Vesk::test
