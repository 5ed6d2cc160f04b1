#pragma once
// A picture of one game frame in the N64's pixels (320 x 240), read from the
// colour image the renderer wrote back to RDRAM or from a screenshot of the
// window, where each N64 pixel is read at the middle of the area it covers in
// the picture (scaled to fit the window, centred).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "morvex_test/colour_range.h"

namespace quellmar::test {

inline constexpr int frame_width = 320;
inline constexpr int frame_height = 240;

using morvex::test::Rgb;

// 8-bit channels of an RGBA5551 colour, as a UNORM target holds them.
Rgb rgb_of_rgba16(uint16_t colour);
// The opaque RGBA5551 colour of 8-bit channels: the top five bits of each.
uint16_t rgba16_of(Rgb colour);

class FrameImage {
public:
    // The colour image as RGBA16 words, row after row.
    static FrameImage from_rgba16(const std::vector<uint16_t>& words);
    // 8-bit channels, row after row.
    static FrameImage from_rgb(std::vector<Rgb> pixels);
    // Nothing when the file holds no image.
    static std::optional<FrameImage> from_window_png(const std::filesystem::path& png);

    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * frame_width + x]; }

private:
    std::vector<Rgb> pixels;
};

// How many pixels of `reference`, a colour image, the window shows otherwise
// than its filter shows them, and the first.
struct Mismatch {
    uint32_t count = 0;
    std::string first;
};
Mismatch compare_with(const FrameImage& window, const FrameImage& reference);

} // namespace quellmar::test
