#pragma once
// A small model of the RDP for the commands the game's 2D drawing uses: texture
// and tile set-up, tile and palette loads into a 4 KB TMEM, and texture
// rectangles in copy mode (one texel per pixel, lower-right edges inclusive)
// into a framebuffer of colour indices. Fill rectangles paint a marker value.
// Anything else it does not know fails the test.

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "morvex_test/guest_memory.h"

namespace quellmar::test {

class CopyModeRaster {
public:
    static constexpr int untouched = -1;
    static constexpr int filled = 0x1000;

    CopyModeRaster(int width, int height);
    // Runs the commands; rectangles need the cycle type to be copy, fills fill.
    void run(const morvex::test::Rdram& memory, const std::vector<std::pair<uint32_t, uint32_t>>& commands);

    int pixel(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
    // The N64 address and colour count of the last palette loaded.
    uint32_t palette() const { return palette_; }
    uint32_t palette_colours() const { return palette_colours_; }
    int rectangles() const { return rectangles_; }

private:
    struct Tile {
        uint32_t line = 0, tmem = 0;
        uint32_t sl = 0, tl = 0, sh = 0, th = 0;
    };
    void load_tile(const morvex::test::Rdram& memory, uint32_t w0, uint32_t w1);
    void rectangle(uint32_t w0, uint32_t w1, uint32_t st, uint32_t steps);

    int width_, height_;
    std::vector<int> pixels_;
    std::array<uint8_t, 4096> tmem_{};
    std::array<Tile, 8> tiles_{};
    uint32_t image_ = 0, image_width_ = 0, image_size_ = 0;
    uint32_t cycle_ = 0;
    uint32_t palette_ = 0, palette_colours_ = 0;
    int rectangles_ = 0;
};

} // namespace quellmar::test
