/*
 * Turns RDRAM's RGBA5551 words, plain 8-bit pixel lists and window screenshots into 320 x 240
 * pictures, and counts where a window picture disagrees with a reference one. A screenshot is
 * scaled to fit the window and centred, and each N64 pixel is sampled at the middle of its scaled
 * area. A window pixel passes when blend_of accepts it against the reference's 3x3 neighbourhood,
 * so filtering by the display is not counted as a difference.
 */
#include "frame_image.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "window_mix.h"

namespace quellmar::test {

namespace {

// Repeats the top bits in the low ones so the full range maps to 0..255: 31 gives 248 | 7 = 255,
// and 0 stays 0.
int expand5(int c) { return (c << 3) | (c >> 2); }

} // namespace

Rgb rgb_of_rgba16(uint16_t colour) {
    // Red is bits 15-11, green 10-6 and blue 5-1; the alpha bit 0 is dropped.
    return {expand5((colour >> 11) & 31), expand5((colour >> 6) & 31), expand5((colour >> 1) & 31)};
}

uint16_t rgba16_of(Rgb colour) {
    // Alpha is always set; 255 truncates to 31, and 7 to 0.
    return static_cast<uint16_t>((colour.r >> 3) << 11 | (colour.g >> 3) << 6 | (colour.b >> 3) << 1 | 1);
}

FrameImage FrameImage::from_rgba16(const std::vector<uint16_t>& words) {
    FrameImage image;
    image.pixels.reserve(words.size());
    for (uint16_t word : words) image.pixels.push_back(rgb_of_rgba16(word));
    return image;
}

FrameImage FrameImage::from_rgb(std::vector<Rgb> pixels) {
    FrameImage image;
    image.pixels = std::move(pixels);
    return image;
}

std::optional<FrameImage> FrameImage::from_window_png(const std::filesystem::path& png) {
    int width = 0, height = 0, channels = 0;
    // Asking for 3 channels makes the data RGB with no alpha, whatever the file holds.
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
            // For x = 0 at scale 2 this reads window column left + 1; the clamp keeps rounding
            // inside the image.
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
    Mismatch mismatch;
    std::vector<ColourRange> around;
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) {
            around.clear();
            for (int ny = y - 1; ny <= y + 1; ny++) {
                for (int nx = x - 1; nx <= x + 1; nx++) {
                    const bool outside = nx < 0 || ny < 0 || nx >= frame_width || ny >= frame_height;
                    // Neighbours past the edge count as black.
                    around.push_back(outside ? ColourRange::of({0, 0, 0}) : kept_colour(reference.at(nx, ny)));
                }
            }
            const Rgb w = window.at(x, y);
            if (blend_of(w, around, window_rounding)) continue;
            // Every mismatch is counted, but only the first is described.
            if (mismatch.count++ == 0) {
                const Rgb r = reference.at(x, y);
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
