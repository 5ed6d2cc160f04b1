// Writing colour and depth targets back to RDRAM: every written element equals
// the CPU reference bit for bit (formats, the cut to the image's bits without
// dither, coverage, depth encoding and byte order), and only the block's band
// of the framebuffer is written.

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

// Same 16 by 8 framebuffer as the read tests; the block spans all columns but only the band's
// rows.
constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;
// The block covers rows 2 to 5 of the framebuffer.
constexpr uint32_t BandStart = 2;
constexpr uint32_t BandRows = 4;
// Byte prefilled into the whole output buffer; untouchedElement turns it into the element value a
// skipped pixel must keep.
constexpr uint8_t Untouched = 0xAB;

class FramebufferWriteOnDevice : public ProgramsOnDevice {
protected:
    // Runs a write record over the band and returns the framebuffer's elements.
    std::vector<uint32_t> write(const ShaderRecord& record, RenderTexture* input, const interop::FbCommonCB& constants) {
        // Runs the record over the band given by the constants, then splits the buffer back into
        // Width * Height elements of rdramElementBytes(siz) bytes each, zero-extended into uint32.
        const uint32_t bytes = rdramElementBytes(constants.siz);
        // Four bytes a pixel is enough for the widest element, so the buffer holds the whole
        // framebuffer for every siz.
        const std::vector<uint8_t> initial(Width * Height * 4, Untouched);
        auto output = makeDataBuffer(initial.data(), initial.size());
        auto view = output->createBufferFormattedView(rdramElementFormat(constants.siz));
        FramebufferWriteDescriptorBufferSet bufferSet(device.get());
        FramebufferWriteDescriptorTextureSet textureSet(device.get());
        bufferSet.get()->setBuffer(bufferSet.gOutput, output.get(), 0, nullptr, view.get());
        textureSet.get()->setTexture(textureSet.gInput, input, RenderTextureLayout::SHADER_READ);
        // Width / 8 by BandRows / 4 groups, 2 by 1 for these sizes.
        runCompute(record, {bufferSet.get(), textureSet.get()}, &constants, Width / 8, BandRows / 4);
        const std::vector<uint8_t> written = readBuffer(output.get(), initial.size());
        std::vector<uint32_t> elements(Width * Height);
        // Element i starts at byte i * bytes, so only the first Width * Height * bytes bytes of
        // the buffer are compared.
        for (uint32_t i = 0; i < elements.size(); i++) {
            memcpy(&elements[i], written.data() + i * bytes, bytes);
        }
        return elements;
    }

    // Constants for the band: the whole width from row BandStart for BandRows rows; usesHDR is
    // passed as 0 or 1.
    static interop::FbCommonCB band(uint32_t siz, uint32_t fmt, bool usesHDR) {
        interop::FbCommonCB constants;
        constants.offset = {0, BandStart};
        constants.resolution = {Width, BandRows};
        constants.fmt = fmt;
        constants.siz = siz;
        constants.usesHDR = usesHDR ? 1 : 0;
        return constants;
    }
};

// The value of an element whose bytes all still hold Untouched; e.g. siz 2 gives 0xABAB and siz 3
// gives 0xABABABAB.
uint32_t untouchedElement(uint32_t siz) {
    uint32_t value = 0;
    memset(&value, Untouched, rdramElementBytes(siz));
    return value;
}

TEST_F(FramebufferWriteOnDevice, ColourEqualsTheCpuReferenceForEveryFormat) {
    // Fixed seed; each texel of both inputs gets its own random channels, so every band pixel
    // tests different values.
    std::mt19937 random(7);
    std::vector<uint8_t> pixels8(Width * Height * 4);
    std::vector<uint16_t> pixels16(Width * Height * 4);
    for (size_t i = 0; i < pixels8.size(); i++) {
        pixels8[i] = uint8_t(random());
        pixels16[i] = uint16_t(random());
    }
    auto input8 = makeTexture(Width, Height, RenderFormat::R8G8B8A8_UNORM, pixels8.data());
    auto input16 = makeTexture(Width, Height, RenderFormat::R16G16B16A16_UNORM, pixels16.data());

    struct Case {
        uint32_t siz;
        uint32_t fmt;
        bool usesHDR;
    };
    // The HDR cases read the 16-bit input, which changes the range the coverage bit is taken from;
    // the last three cases are formats packPixel maps to 0, so their band elements must be written
    // as 0.
    const Case cases[] = {{2, 0, false}, {2, 0, true},  {3, 0, false}, {3, 0, true}, {1, 2, false},
                          {1, 4, false}, {1, 0, false}, {0, 0, false}, {2, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "siz " << c.siz << " fmt " << c.fmt << (c.usesHDR ? " HDR" : ""));
        const interop::FbCommonCB constants = band(c.siz, c.fmt, c.usesHDR);
        const std::vector<uint32_t> elements =
            write(library->fbWriteColor, c.usesHDR ? input16.get() : input8.get(), constants);
        for (uint32_t y = 0; y < Height; y++) {
            for (uint32_t x = 0; x < Width; x++) {
                const uint32_t index = y * Width + x;
                uint32_t expected = untouchedElement(c.siz);
                if (y >= BandStart && y < BandStart + BandRows) {
                    Color color;
                    for (int k = 0; k < 4; k++) {
                        // The reference sees each channel as the unorm texel it came from, 8-bit
                        // or 16-bit.
                        color[k] = c.usesHDR ? float(pixels16[index * 4 + k]) / 65535.0f
                                             : float(pixels8[index * 4 + k]) / 255.0f;
                    }
                    // Dither is 0, and the column's parity picks the channel for the 8-bit
                    // formats: red on even columns, green on odd ones.
                    const uint32_t value = packPixel(color, c.siz, c.fmt, (x & 1) != 0, 0, c.usesHDR);
                    const uint32_t mask = c.siz == 3 ? 0xFFFFFFFF : c.siz == 2 ? 0xFFFF : 0xFF;
                    // The reference value is swapped into RDRAM byte order and cut to the element
                    // width, matching the zero-extended element the helper reads back.
                    expected = endianSwap(value, c.siz) & mask;
                }
                ASSERT_EQ(elements[index], expected) << x << ", " << y;
            }
        }
    }
}

// The target holds what the RDP had before cutting a pixel to five bits a
// channel, the draw's dither included: 15 of 255 cuts to 1 wherever it lies,
// never rounding up to 2, and 250 to the 5-bit maximum.
TEST_F(FramebufferWriteOnDevice, RedWithAndWithoutCoverageAndTheCutToFiveBits) {
    // All texels start at zero; only the pixels set below carry colour.
    std::vector<uint8_t> pixels(Width * Height * 4, 0);
    auto set = [&](uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
        uint8_t* p = pixels.data() + (y * Width + x) * 4;
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(0, 2, 255, 0, 0, 255);
    set(2, 2, 255, 0, 0, 128);
    set(1, 4, 250, 250, 250, 255);
    for (uint32_t x = 0; x < Width; x++) set(x, 3, 15, 15, 15, 255);
    auto input = makeTexture(Width, Height, RenderFormat::R8G8B8A8_UNORM, pixels.data());

    const std::vector<uint32_t> words = write(library->fbWriteColor, input.get(), band(2, 0, false));
    // Worked values: red 255 gives 255 >> 3 = 31 at bits 11 to 15, 0xF800, and alpha 255 has (255
    // >> 2) & 1 = 1 as coverage, so 0xF801, stored as 0x01F8; alpha 128 gives (128 >> 2) & 1 = 0,
    // so 0xF800, stored as 0x00F8.
    EXPECT_EQ(words[2 * Width + 0], 0x01F8u);
    EXPECT_EQ(words[2 * Width + 2], 0x00F8u);
    // 250 >> 3 = 31 in all three channels plus coverage 1 gives 0xFFFF.
    EXPECT_EQ(words[4 * Width + 1], endianSwap(0xFFFF, 2));
    // 15 >> 3 = 1 in each channel: 0x800 | 0x40 | 0x2 plus coverage 1 is 0x0843, in every column
    // of the row.
    for (uint32_t x = 0; x < Width; x++) EXPECT_EQ(words[3 * Width + x], endianSwap(0x0843, 2)) << x;
}

TEST_F(FramebufferWriteOnDevice, DepthEqualsTheCpuReferenceAndTheKnownWords) {
    // Includes 1.5 and -0.25, which clamp to 1 and 0; the first five entries are the depths whose
    // words are checked below.
    const std::vector<float> row = {0.0f,  0.5f,   0.9f,  0.99f,   1.0f,   1.5f,   -0.25f, 0.25f,
                                    0.75f, 0.999f, 0.12345f, 0.6f, 0.875f, 0.33f, 0.998f, 0.0001f};
    std::vector<float> depths;
    for (uint32_t y = 0; y < Height; y++) {
        depths.insert(depths.end(), row.begin(), row.end());
    }
    auto input = makeTexture(Width, Height, RenderFormat::D32_FLOAT, depths.data(), RenderTextureFlag::DEPTH_TARGET);
    const std::vector<uint32_t> elements = write(library->fbWriteDepth, input.get(), band(2, 5, false));
    for (uint32_t y = BandStart; y < BandStart + BandRows; y++) {
        for (uint32_t x = 0; x < Width; x++) {
            // Out-of-range depths are clamped before encoding, so 1.5 must write 0xFFFC and -0.25
            // must write 0x0000.
            const float depth = std::clamp(row[x], 0.0f, 1.0f);
            ASSERT_EQ(elements[y * Width + x], endianSwap(floatToDepthWord(depth), 2)) << x << ", " << y;
        }
    }
    // Row 0 lies above the band and must stay untouched.
    EXPECT_EQ(elements[0], untouchedElement(2));
    // Worked value for 0.5: 0.5 * 262143 = 131071.5 rounds to the even 131072, whose bit 17 is set
    // and bit 16 clear, so exponent 1, mantissa (131072 >> 5) & 0x7FF = 0 and word 1 << 13 =
    // 0x2000.
    const uint32_t known[5] = {0x0000, 0x2000, 0x6CCC, 0xD708, 0xFFFC};
    for (uint32_t x = 0; x < 5; x++) {
        EXPECT_EQ(endianSwap(elements[BandStart * Width + x], 2), known[x]) << row[x];
    }
}

TEST_F(FramebufferWriteOnDevice, MultisampledDepthReadsItsFirstSample) {
    // The target is built from 0.9: 0.9 * 262143 rounds to 235929, with bits 17, 16 and 15 set and
    // bit 14 clear, so exponent 3 and mantissa (235929 >> 3) & 0x7FF = 0x333, giving (3 << 13) |
    // (0x333 << 2) = 0x6CCC.
    auto depth = makeDepthTarget(Width, Height, 4, 0.9f);
    const std::vector<uint32_t> elements = write(library->fbWriteDepthMS, depth.get(), band(2, 5, false));
    for (uint32_t x = 0; x < Width; x++) {
        EXPECT_EQ(elements[BandStart * Width + x], endianSwap(0x6CCC, 2)) << x;
    }
}

} // namespace
} // namespace Vesk::test
