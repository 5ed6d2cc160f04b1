/*
 * Models the part of the RDP the 2D drawing uses, replaying (w0, w1) command pairs into a
 * width-by-height array of colour indices. run dispatches each opcode, keeping the cycle type,
 * texture image, tile descriptors and palette in member state; load_tile copies 8-bit texels into
 * tmem_ below byte 2048 and rectangle copies them back to the screen. Fill rectangles mark pixels
 * as filled, and any other command fails the test.
 */
#include "copy_mode_raster.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quellmar::test {

namespace {

// Cycle-type values found in bits 20-21 of the set-other-mode word.
constexpr uint32_t cycle_copy = 2;
constexpr uint32_t cycle_fill = 3;

// count must stay below 32, or the shift is undefined; every call here uses at most 12.
uint32_t bits(uint32_t word, uint32_t shift, uint32_t count) { return (word >> shift) & ((1u << count) - 1); }

} // namespace

CopyModeRaster::CopyModeRaster(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width * height), untouched) {}

void CopyModeRaster::load_tile(const morvex::test::Rdram& memory, uint32_t w0, uint32_t w1) {
    Tile& tile = tiles_[bits(w1, 24, 3)];
    // Coordinates are 10.2 fixed point; >> 2 keeps whole texels.
    tile.sl = bits(w0, 12, 12) >> 2;
    tile.tl = bits(w0, 0, 12) >> 2;
    tile.sh = bits(w1, 12, 12) >> 2;
    tile.th = bits(w1, 0, 12) >> 2;
    ASSERT_EQ(image_size_, 1u) << "8-bit texels";
    for (uint32_t t = tile.tl; t <= tile.th; t++) {
        for (uint32_t s = tile.sl; s <= tile.sh; s++) {
            const uint32_t at = tile.tmem * 8 + (t - tile.tl) * tile.line * 8 + (s - tile.sl);
            ASSERT_LT(at, 2048u) << "image rows stay in the lower TMEM, below the palette";
            tmem_[at] = memory.u8(image_ + t * image_width_ + s);
        }
    }
}

void CopyModeRaster::rectangle(uint32_t w0, uint32_t w1, uint32_t st, uint32_t steps) {
    ASSERT_EQ(cycle_, cycle_copy);
    // In s5.10, 0x1000 is 4.0 and 0x0400 is 1.0.
    ASSERT_EQ(steps, 0x10000400u) << "dsdx 4.0, dtdy 1.0";
    ASSERT_EQ(bits(w1, 24, 3), 0u) << "tile 0";
    const Tile& tile = tiles_[0];
    const int xh = static_cast<int>(bits(w0, 12, 12) >> 2);
    const int yh = static_cast<int>(bits(w0, 0, 12) >> 2);
    const int xl = static_cast<int>(bits(w1, 12, 12) >> 2);
    const int yl = static_cast<int>(bits(w1, 0, 12) >> 2);
    // s and t arrive as signed 10.5 fixed point, so >> 5 gives whole texels.
    const int s0 = static_cast<int>(static_cast<int16_t>(st >> 16)) >> 5;
    const int t0 = static_cast<int>(static_cast<int16_t>(st & 0xFFFF)) >> 5;
    ASSERT_LE(xl, xh);
    ASSERT_LE(yl, yh);
    rectangles_++;
    // Edges are inclusive, and pixels past the screen's right and bottom are dropped.
    for (int y = yl; y <= yh && y < height_; y++) {
        for (int x = xl; x <= xh && x < width_; x++) {
            // Coordinates outside the loaded tile repeat its edge texel.
            const int s = std::clamp(s0 + (x - xl), static_cast<int>(tile.sl), static_cast<int>(tile.sh));
            const int t = std::clamp(t0 + (y - yl), static_cast<int>(tile.tl), static_cast<int>(tile.th));
            const uint32_t at = tile.tmem * 8 + static_cast<uint32_t>(t - static_cast<int>(tile.tl)) * tile.line * 8 +
                                static_cast<uint32_t>(s - static_cast<int>(tile.sl));
            pixels_[static_cast<size_t>(y * width_ + x)] = tmem_[at];
        }
    }
}

void CopyModeRaster::run(const morvex::test::Rdram& memory,
                         const std::vector<std::pair<uint32_t, uint32_t>>& commands) {
    for (size_t i = 0; i < commands.size(); i++) {
        const auto [w0, w1] = commands[i];
        switch (w0 >> 24) {
        case 0xE6: // load, pipe and tile syncs
        case 0xE7:
        case 0xE8: break;
        case 0xBA:
            ASSERT_EQ(w0, 0xBA001402u) << "only the cycle type is set";
            cycle_ = bits(w1, 20, 2);
            break;
        case 0xFD:
            // The command carries the address without the 0x80000000 bit, which is put back to
            // read guest memory.
            image_ = w1 | 0x80000000u;
            image_size_ = bits(w0, 19, 2);
            // The field holds the width minus one.
            image_width_ = bits(w0, 0, 12) + 1;
            break;
        case 0xF5: {
            Tile& tile = tiles_[bits(w1, 24, 3)];
            // Line in 8-byte words from bits 9-17, TMEM word address from bits 0-8.
            tile.line = bits(w0, 9, 9);
            tile.tmem = bits(w0, 0, 9);
            break;
        }
        case 0xF4: load_tile(memory, w0, w1); break;
        case 0xF2: {
            Tile& tile = tiles_[bits(w1, 24, 3)];
            tile.sl = bits(w0, 12, 12) >> 2;
            tile.tl = bits(w0, 0, 12) >> 2;
            tile.sh = bits(w1, 12, 12) >> 2;
            tile.th = bits(w1, 0, 12) >> 2;
            break;
        }
        case 0xF0:
            ASSERT_EQ(tiles_[bits(w1, 24, 3)].tmem, 0x100u) << "the palette sits at TMEM word 0x100";
            palette_ = image_;
            // sh is the last palette index in 10.2: 0x3FC >> 2 = 255, so 256 colours.
            palette_colours_ = (bits(w1, 12, 12) >> 2) + 1;
            break;
        // The fill colour is not modelled; fill rectangles only mark pixels as filled.
        case 0xF7: break;
        case 0xF6: {
            ASSERT_EQ(cycle_, cycle_fill);
            // Fill coordinates are 10.2 as well; taking 10 bits from 14 and from 2 keeps the whole
            // part, giving x 319 and y 213 for 0xF64FC354.
            const int xh = static_cast<int>(bits(w0, 14, 10));
            const int yh = static_cast<int>(bits(w0, 2, 10));
            const int xl = static_cast<int>(bits(w1, 14, 10));
            const int yl = static_cast<int>(bits(w1, 2, 10));
            for (int y = yl; y <= yh && y < height_; y++) {
                for (int x = xl; x <= xh && x < width_; x++) pixels_[static_cast<size_t>(y * width_ + x)] = filled;
            }
            break;
        }
        case 0xE4:
            // A texture rectangle takes three pairs: E4 with the corners, B3 with s and t, B2 with
            // the steps; i += 2 skips the latter two.
            ASSERT_LT(i + 2, commands.size());
            ASSERT_EQ(commands[i + 1].first, 0xB3000000u);
            ASSERT_EQ(commands[i + 2].first, 0xB2000000u);
            rectangle(w0, w1, commands[i + 1].second, commands[i + 2].second);
            i += 2;
            break;
        default: FAIL() << std::hex << "command " << w0 << " " << w1 << " is not one of the 2D drawing's";
        }
    }
}

} // namespace quellmar::test
