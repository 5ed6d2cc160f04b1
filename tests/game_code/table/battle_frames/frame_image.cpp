#include "frame_image.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace quellmar::test {

namespace {

int expand5(int c) { return (c << 3) | (c >> 2); }

} // namespace

Rgb rgb_of_rgba16(uint16_t colour) {
    return {expand5((colour >> 11) & 31), expand5((colour >> 6) & 31), expand5((colour >> 1) & 31)};
}

bool near(const Rgb& a, const Rgb& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

bool FrameImage::inside_area(int x, int y) const {
    // Neighbours of one colour may differ by the dither's step of five bits.
    constexpr int dither_step = 9;
    constexpr int ring = 2;
    if (x < ring || y < ring || x + ring >= frame_width || y + ring >= frame_height) return false;
    const Rgb centre = at(x, y);
    for (int dy = -ring; dy <= ring; dy++) {
        for (int dx = -ring; dx <= ring; dx++) {
            if (!near(at(x + dx, y + dy), centre, dither_step)) return false;
        }
    }
    return true;
}

FrameImage FrameImage::from_rgba16(const std::vector<uint16_t>& words) {
    FrameImage image;
    image.pixels.reserve(words.size());
    for (uint16_t word : words) image.pixels.push_back(rgb_of_rgba16(word));
    return image;
}

std::optional<FrameImage> FrameImage::from_window_png(const std::filesystem::path& png) {
    int width = 0, height = 0, channels = 0;
    stbi_uc* data = stbi_load(png.c_str(), &width, &height, &channels, 3);
    if (data == nullptr) return std::nullopt;
    // The picture keeps the VI's 4:3 and fills the window in one direction.
    const double scale = std::min(double(width) / frame_width, double(height) / frame_height);
    const double left = (width - frame_width * scale) / 2;
    const double top = (height - frame_height * scale) / 2;
    FrameImage image;
    image.pixels.resize(size_t(frame_width) * frame_height);
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) {
            const int wx = std::clamp(int(left + (x + 0.5) * scale), 0, width - 1);
            const int wy = std::clamp(int(top + (y + 0.5) * scale), 0, height - 1);
            const stbi_uc* p = data + (size_t(wy) * width + wx) * 3;
            image.pixels[size_t(y) * frame_width + x] = {p[0], p[1], p[2]};
        }
    }
    stbi_image_free(data);
    return image;
}

Mismatch compare_with(const FrameImage& window, const FrameImage& reference) {
    // The window shows the renderer's own target, whose colours keep more than
    // the five bits a channel the colour image in RDRAM holds, each with its
    // own dither noise: up to a step of five bits either way.
    constexpr int filter_rounding = 17;
    Mismatch mismatch;
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) {
            if (!reference.inside_area(x, y) || near(window.at(x, y), reference.at(x, y), filter_rounding)) continue;
            if (mismatch.count++ == 0) {
                const Rgb w = window.at(x, y), r = reference.at(x, y);
                char text[128];
                std::snprintf(text, sizeof(text), "pixel %d, %d shows %d %d %d, RDRAM holds %d %d %d", x, y, w.r, w.g,
                              w.b, r.r, r.g, r.b);
                mismatch.first = text;
            }
        }
    }
    return mismatch;
}

} // namespace quellmar::test
