/*
 * These tests check TMEMDecoder::decodeToRGBA32 against hand-built 4096-byte TMEM images, each
 * filled only where a texel is read. The tests decode one row per format and texel size, and check
 * the swap of 4-byte halves on odd rows. They also check the address fold that places RGBA32 blue
 * and alpha 2048 bytes above red and green, palette lookups in the upper 2048 bytes chosen by the
 * tlut mode, and the resizing of the output vector to width times height.
 */
#include <gtest/gtest.h>

#include <array>

#include "vesk_textures/vesk_rdp_tmem.h"

namespace {

using Vesk::LoadTile;
using Vesk::TMEMDecoder;

// Red is the lowest byte, the layout the expected values below are compared in.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | (g << 8) | (b << 16) | (a << 24); }

LoadTile tileOf(uint8_t fmt, uint8_t siz, uint16_t line = 1, uint16_t tmem = 0, uint8_t palette = 0) {
    LoadTile tile;
    tile.fmt = fmt;
    tile.siz = siz;
    tile.line = line;
    tile.tmem = tmem;
    tile.palette = palette;
    return tile;
}

// Decoding a width x 1 row and keeping its last texel lets a case pick its column by passing
// column + 1 as the width.
uint32_t decodeFirst(const std::array<uint8_t, 4096>& tmem, const LoadTile& tile, uint32_t tlut = 0,
                     uint32_t width = 1) {
    std::vector<uint32_t> pixels;
    TMEMDecoder::decodeToRGBA32(tmem.data(), tile, width, 1, tlut, pixels);
    return pixels.at(width - 1);
}

TEST(TMEMDecoder, ColourTable) {
    struct Case {
        const char* what;
        uint8_t fmt;
        uint8_t siz;
        std::array<uint8_t, 4> bytes; // the first texel's bytes; 32-bit: b2, b3 of RGBA32 in the upper half
        uint32_t column;
        uint8_t palette;
        uint32_t expected;
    };
    // Smaller channels are widened by repeating their bits: RGBA4 nibble 5 gives 85 and A gives
    // 170. IA4 intensity bits 101 give 182 and 010 give 73, with the low bit as all-or-nothing
    // alpha. For RGBA16 0xF801, the 5-bit red 11111 gives 255 and the last bit is alpha. CI4 with
    // palette 3 and index 10 gives (3 << 4) | 10 = 58 in every channel. YUV and format 5 decode to
    // opaque black. Other 32-bit formats take bytes 2 and 3 on an even column and bytes 0 and 1 on
    // an odd one.
    const Case cases[] = {
        {"RGBA4", 0, 0, {0x5A}, 0, 0, rgba(85, 85, 85, 85)},
        {"RGBA4 odd column", 0, 0, {0x5A}, 1, 0, rgba(170, 170, 170, 170)},
        {"YUV4", 1, 0, {0x5A}, 0, 0, rgba(0, 0, 0, 255)},
        {"CI4 without palette", 2, 0, {0x5A}, 1, 3, rgba(58, 58, 58, 58)},
        {"IA4 0xB", 3, 0, {0xB0}, 0, 0, rgba(182, 182, 182, 255)},
        {"IA4 0x4", 3, 0, {0x40}, 0, 0, rgba(73, 73, 73, 0)},
        {"I4", 4, 0, {0x07}, 1, 0, rgba(119, 119, 119, 119)},
        {"format 5", 5, 0, {0x07}, 0, 0, rgba(0, 0, 0, 255)},
        {"RGBA8", 0, 1, {0x9C}, 0, 0, rgba(0x9C, 0x9C, 0x9C, 0x9C)},
        {"CI8", 2, 1, {0x9C}, 0, 0, rgba(0x9C, 0x9C, 0x9C, 0x9C)},
        {"IA8 0x3C", 3, 1, {0x3C}, 0, 0, rgba(51, 51, 51, 204)},
        {"I8", 4, 1, {0x11}, 0, 0, rgba(0x11, 0x11, 0x11, 0x11)},
        {"YUV8", 1, 1, {0x11}, 0, 0, rgba(0, 0, 0, 255)},
        {"RGBA16 0xF801", 0, 2, {0xF8, 0x01}, 0, 0, rgba(255, 0, 0, 255)},
        {"RGBA16 0x07C0", 0, 2, {0x07, 0xC0}, 0, 0, rgba(0, 255, 0, 0)},
        {"RGBA16 0x003F", 0, 2, {0x00, 0x3F}, 0, 0, rgba(0, 0, 255, 255)},
        {"CI16", 2, 2, {0x12, 0x34}, 0, 0, rgba(0x12, 0x34, 0x12, 0x34)},
        {"IA16", 3, 2, {0x12, 0x34}, 0, 0, rgba(0x12, 0x12, 0x12, 0x34)},
        {"I16", 4, 2, {0x12, 0x34}, 0, 0, rgba(0x12, 0x34, 0x12, 0x34)},
        {"YUV16", 1, 2, {0x12, 0x34}, 0, 0, rgba(0, 0, 0, 255)},
        {"RGBA32", 0, 3, {0x10, 0x20, 0x30, 0x40}, 0, 0, rgba(0x10, 0x20, 0x30, 0x40)},
        {"CI32 even column", 2, 3, {0x10, 0x20, 0x30, 0x40}, 0, 0, rgba(0x30, 0x40, 0x30, 0x40)},
        {"IA32 odd column", 3, 3, {0x10, 0x20, 0x30, 0x40}, 1, 0, rgba(0x10, 0x20, 0x10, 0x20)},
        {"I32 even column", 4, 3, {0x10, 0x20, 0x30, 0x40}, 0, 0, rgba(0x30, 0x40, 0x30, 0x40)},
        {"YUV32", 1, 3, {0x10, 0x20, 0x30, 0x40}, 0, 0, rgba(0, 0, 0, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<uint8_t, 4096> tmem{};
        // Place the texel's bytes where the column reads them.
        const uint32_t shift = (c.fmt == 0 && c.siz == 3) ? 2 : c.siz;
        const uint32_t offset = (c.column << shift) >> 1;
        if (c.fmt == 0 && c.siz == 3) {
            tmem[offset] = c.bytes[0];
            tmem[offset + 1] = c.bytes[1];
            tmem[offset + 2048] = c.bytes[2];
            tmem[offset + 2049] = c.bytes[3];
        } else {
            std::copy(c.bytes.begin(), c.bytes.end(), tmem.begin() + offset);
        }
        EXPECT_EQ(decodeFirst(tmem, tileOf(c.fmt, c.siz, 1, 0, c.palette), 0, c.column + 1), c.expected);
    }
}

TEST(TMEMDecoder, OddRowsReadTheSwappedHalf) {
    std::array<uint8_t, 4096> tmem{};
    // An 8-bit tile at word 2 with a stride of one word: row 1 starts at 24.
    for (uint32_t i = 0; i < 8; i++) {
        tmem[24 + i] = uint8_t(0xA0 + i);
    }
    std::vector<uint32_t> pixels;
    // Format 4 size 1 is I8, so each texel's red byte equals the TMEM byte and shows which address
    // was read.
    TMEMDecoder::decodeToRGBA32(tmem.data(), tileOf(4, 1, 1, 2), 8, 2, 0, pixels);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[8 + 0] & 0xFF, 0xA4u); // column 0 reads Base + S + 4
    EXPECT_EQ(pixels[8 + 4] & 0xFF, 0xA0u); // column 4 reads Base + S
    EXPECT_EQ(pixels[8 + 7] & 0xFF, 0xA3u);
}

TEST(TMEMDecoder, RGBA32TakesBlueAndAlphaFromTheUpperHalfAfterMasking) {
    std::array<uint8_t, 4096> tmem{};
    // tmem word 300 is byte 2400, which the mask folds to 352.
    tmem[352] = 1;
    tmem[353] = 2;
    tmem[352 + 2048] = 3;
    tmem[353 + 2048] = 4;
    EXPECT_EQ(decodeFirst(tmem, tileOf(0, 3, 1, 300)), rgba(1, 2, 3, 4));
}

TEST(TMEMDecoder, PalettesDecodeAnyFormat) {
    std::array<uint8_t, 4096> tmem{};
    tmem[0] = 0x2F;                      // 4-bit: entries 2 and 15; 8-bit: entry 0x2F
    // Palette entries are 8 bytes apart from byte 2048. A 4-bit index adds its palette number
    // times 16 entries, so bank 3 starts 384 bytes in.
    tmem[2048 + 3 * 128 + 2 * 8] = 0xF8; // bank 3, entry 2: RGBA16 red
    tmem[2048 + 3 * 128 + 2 * 8 + 1] = 0x01;
    tmem[2048 + 3 * 128 + 15 * 8] = 0x40; // bank 3, entry 15
    tmem[2048 + 3 * 128 + 15 * 8 + 1] = 0x80;
    tmem[2048 + 0x2F * 8] = 0x99;
    tmem[2048 + 0x2F * 8 + 1] = 0x77;
    // With tlut 0x8000, entry 2 (0xF801) decodes as RGBA16 red.
    EXPECT_EQ(decodeFirst(tmem, tileOf(2, 0, 1, 0, 3), 0x8000), rgba(255, 0, 0, 255));
    // With tlut 0xC000, entry 15 (0x4080) reads as IA16: intensity 0x40 and alpha 0x80.
    EXPECT_EQ(decodeFirst(tmem, tileOf(2, 0, 1, 0, 3), 0xC000, 2), rgba(0x40, 0x40, 0x40, 0x80));
    // Even an IA8 tile is looked up through the palette once a tlut mode is set, using its whole
    // byte 0x2F as the index.
    EXPECT_EQ(decodeFirst(tmem, tileOf(3, 1), 0xC000), rgba(0x99, 0x99, 0x99, 0x77));
    // Mode 0x4000 gives opaque black rather than a palette colour.
    EXPECT_EQ(decodeFirst(tmem, tileOf(2, 1), 0x4000), rgba(0, 0, 0, 255));
}

TEST(TMEMDecoder, ResizesTheCallersBuffer) {
    std::array<uint8_t, 4096> tmem{};
    std::vector<uint32_t> pixels(100, 7);
    // A width of 0 leaves the buffer empty, and its 100 old entries are dropped.
    TMEMDecoder::decodeToRGBA32(tmem.data(), tileOf(0, 2), 0, 5, 0, pixels);
    EXPECT_TRUE(pixels.empty());
    TMEMDecoder::decodeToRGBA32(tmem.data(), tileOf(0, 2), 3, 2, 0, pixels);
    EXPECT_EQ(pixels.size(), 6u);
}

} // namespace
