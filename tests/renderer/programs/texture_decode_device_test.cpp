// TMEM decoding on the GPU equals the CPU decoder of the texture side bit for
// bit, for every pixel format and size, with and without palettes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "programs_on_device.h"
#include "vesk_textures/vesk_rdp_tmem.h"
#include "vesk_textures/vesk_texture_decode.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

constexpr uint32_t Width = 16;
constexpr uint32_t Height = 8;

struct DecodeCase {
    uint32_t fmt;
    uint32_t siz;
    uint32_t tlut;
};

class TextureDecodeOnDevice : public ProgramsOnDevice {
protected:
    // Decodes a Width x Height tile on the GPU; returns RGBA8 texels.
    std::vector<uint32_t> decode(RenderTexture* tmem, const interop::TextureDecodeCB& constants) {
        TextureDecodeDescriptorSet set(device.get());
        auto output = makeStorageTexture(Width, Height, RenderFormat::R8G8B8A8_UNORM,
                                         std::vector<uint32_t>(Width * Height, 0xDEADBEEF).data());
        set.get()->setTexture(set.TMEM, tmem, RenderTextureLayout::SHADER_READ);
        set.get()->setTexture(set.RGBA32, output.get(), RenderTextureLayout::GENERAL);
        runCompute(library->textureDecode, {set.get()}, &constants, (Width + 7) / 8, (Height + 7) / 8);
        const std::vector<uint8_t> bytes = readTexture(output.get(), RenderFormat::R8G8B8A8_UNORM, Width, Height);
        std::vector<uint32_t> texels(Width * Height);
        memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }
};

interop::TextureDecodeCB constantsFor(const LoadTile& tile, uint32_t tlut) {
    interop::TextureDecodeCB constants;
    constants.Resolution = {Width, Height};
    constants.fmt = tile.fmt;
    constants.siz = tile.siz;
    constants.address = uint32_t(tile.tmem) * 8;
    constants.stride = uint32_t(tile.line) * 8;
    constants.tlut = tlut;
    constants.palette = tile.palette;
    return constants;
}

TEST_F(TextureDecodeOnDevice, EqualsTheCpuDecoderForEveryFormatSizeAndPalette) {
    std::mt19937 random(23);
    std::vector<uint8_t> bytes(4096);
    for (uint8_t& byte : bytes) {
        byte = uint8_t(random());
    }
    auto tmem = makeTMEM(bytes);

    std::vector<DecodeCase> cases;
    for (uint32_t fmt = 0; fmt <= 4; fmt++) {
        for (uint32_t siz = 0; siz <= 3; siz++) {
            for (const uint32_t tlut : {0u, TLUTModeRGBA16, TLUTModeIA16}) {
                cases.push_back({fmt, siz, tlut});
            }
        }
    }
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "fmt " << c.fmt << " siz " << c.siz << " tlut " << std::hex << c.tlut);
        LoadTile tile;
        tile.fmt = uint8_t(c.fmt);
        tile.siz = uint8_t(c.siz);
        // Rows wide enough for the texels plus one spare 64-bit TMEM word. Where
        // addresses are masked to the lower half (palettes, 32-bit RGBA) the
        // rows run past its end and wrap.
        const uint32_t rowBytes = std::max((Width << (c.fmt == 0 && c.siz == 3 ? 2 : c.siz)) >> 1, 8u);
        tile.line = uint16_t((rowBytes + 7) / 8 + 1);
        tile.tmem = c.tlut != 0 || (c.fmt == 0 && c.siz == 3) ? 0xC0 : 0x140;
        tile.palette = 5;
        std::vector<uint32_t> expected;
        TMEMDecoder::decodeToRGBA32(bytes.data(), tile, Width, Height, c.tlut, expected);
        const std::vector<uint32_t> decoded = decode(tmem.get(), constantsFor(tile, c.tlut));
        for (uint32_t i = 0; i < Width * Height; i++) {
            ASSERT_EQ(decoded[i], expected[i]) << "texel " << i % Width << ", " << i / Width;
        }
    }
}

// Odd rows swap the 32-bit words of a row in pairs; a 32-bit RGBA texel keeps
// blue and alpha at the same offset in the upper half of TMEM.
TEST_F(TextureDecodeOnDevice, OddRowsAndThe32BitUpperHalf) {
    std::vector<uint8_t> bytes(4096, 0);
    bytes[0] = 0x11;     // row 0, texel 0 (8-bit intensity)
    bytes[12] = 0x22;    // row 1, texel 0: offset 8, words swapped
    bytes[0x100] = 0x40; // RGBA32 at 0x100: red, green
    bytes[0x101] = 0x80;
    bytes[0x900] = 0xC0; // blue, alpha at 0x100 + 0x800
    bytes[0x901] = 0xFF;
    auto tmem = makeTMEM(bytes);

    interop::TextureDecodeCB intensity;
    intensity.Resolution = {Width, Height};
    intensity.fmt = 4;
    intensity.siz = 1;
    intensity.address = 0;
    intensity.stride = 8;
    const std::vector<uint32_t> rows = decode(tmem.get(), intensity);
    EXPECT_EQ(rows[0], 0x11111111u);
    EXPECT_EQ(rows[Width], 0x22222222u);

    interop::TextureDecodeCB rgba32 = intensity;
    rgba32.fmt = 0;
    rgba32.siz = 3;
    rgba32.address = 0x100;
    rgba32.stride = 64;
    const std::vector<uint32_t> texels = decode(tmem.get(), rgba32);
    EXPECT_EQ(texels[0], 0xFFC08040u);
}

} // namespace
} // namespace Vesk::test
