// Reading a target as another pixel format equals the CPU reference bit for
// bit: colour indices through a palette (with dither), 8-bit intensity and
// intensity-alpha, 16-bit colour as 16-bit intensity-alpha, and copies.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "n64_pixel_reference.h"
#include "programs_on_device.h"
#include "reinterpret_reference.h"
#include "vesk_programs/vesk_framebuffer_descriptor_sets.h"
#include "vesk_programs/vesk_shader_records.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

// Both sizes divide by 8, so the dispatch below is Width / 8 by Height / 8, which is 2 by 1.
constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;

class ReinterpretOnDevice : public ProgramsOnDevice {};

TEST_F(ReinterpretOnDevice, EveryCaseEqualsTheCpuReference) {
    // The fixed seed 5 makes the pixels and palette the same on every run, so a failing pixel
    // repeats.
    std::mt19937 random(5);
    std::vector<uint8_t> pixels(Width * Height * 4);
    // 4096 bytes, the range the reference keeps palette addresses in by masking them with 0xFFF.
    std::vector<uint8_t> tlut(4096);
    for (uint8_t& byte : pixels) byte = uint8_t(random());
    for (uint8_t& byte : tlut) byte = uint8_t(random());
    auto input = makeTexture(Width, Height, RenderFormat::R8G8B8A8_UNORM, pixels.data());
    auto palette = makeTMEM(tlut);

    // All cases share one resolution, a sample scale of 1 and a fixed dither setup, so only the
    // formats and TLUT word differ unless a case overrides them below.
    auto base = [](uint32_t srcFmt, uint32_t srcSiz, uint32_t dstFmt, uint32_t dstSiz, uint32_t tlutFormat) {
        interop::FbReinterpretCB c;
        c.resolution = {Width, Height};
        c.sampleScale = 1.0f;
        c.srcFmt = srcFmt;
        c.srcSiz = srcSiz;
        c.dstFmt = dstFmt;
        c.dstSiz = dstSiz;
        c.tlutFormat = tlutFormat;
        c.ditherPattern = 1;
        c.ditherRandomSeed = 99;
        c.ditherOffset = {3, 1};
        return c;
    };
    // The first three cases take the palette branch of reinterpretReference, each with a different
    // TLUT type. The next four cover its other branches, and the last matches none and expects the
    // colour unchanged.
    std::vector<interop::FbReinterpretCB> cases = {
        base(0, 2, 2, 1, 0x8001), base(0, 2, 2, 1, 0xC001), base(0, 2, 2, 1, 0x4001), base(0, 1, 2, 1, 0),
        base(0, 1, 4, 1, 0),      base(0, 1, 3, 1, 0),      base(0, 2, 3, 2, 0),      base(0, 3, 0, 3, 0),
    };
    // In case 0, output x 4 and x 5 both read source column floor(2.5) = 2. In case 3, output x 5
    // reads column floor(5 * 2.0) = 10 across a half-width output.
    cases[0].sampleScale = 0.5f;
    cases[1].ditherPattern = 2;
    cases[3].sampleScale = 2.0f;
    cases[3].resolution = {Width / 2, Height};

    for (const interop::FbReinterpretCB& c : cases) {
        SCOPED_TRACE(testing::Message() << "src " << c.srcFmt << "/" << c.srcSiz << " dst " << c.dstFmt << "/"
                                        << c.dstSiz << " tlut " << std::hex << c.tlutFormat);
        // A fresh zeroed output per case keeps one case's writes from satisfying another's check;
        // pixels beyond a half-width resolution are not compared.
        const std::vector<uint32_t> cleared(Width * Height, 0);
        auto output = makeStorageTexture(Width, Height, RenderFormat::R8G8B8A8_UNORM, cleared.data());
        ReinterpretDescriptorSet set(device.get());
        set.get()->setTexture(set.gInputColor, input.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gInputTLUT, palette.get(), RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.gOutput, output.get(), RenderTextureLayout::GENERAL);
        runCompute(library->fbReinterpret, {set.get()}, &c, Width / 8, Height / 8);
        const auto bytes = readTexture(output.get(), RenderFormat::R8G8B8A8_UNORM, Width, Height);
        for (uint32_t y = 0; y < c.resolution.y; y++) {
            for (uint32_t x = 0; x < c.resolution.x; x++) {
                // Mirrors the horizontal sampling on the same row: srcX = floor(x * sampleScale).
                const uint32_t srcX = uint32_t(std::floor(float(x) * c.sampleScale));
                const uint8_t* source = pixels.data() + (y * Width + srcX) * 4;
                const Color color = {source[0] / 255.0f, source[1] / 255.0f, source[2] / 255.0f, source[3] / 255.0f};
                uint32_t written;
                memcpy(&written, bytes.data() + (y * Width + x) * 4, 4);
                // The comparison is between packed RGBA8 words, so the match must be exact to the
                // bit.
                ASSERT_EQ(written, colorToRGBA8(reinterpretReference(c, color, srcX, y, x, tlut))) << x << ", " << y;
            }
        }
    }
}

} // namespace
} // namespace Vesk::test
