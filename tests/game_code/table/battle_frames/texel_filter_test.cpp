// Textured pixels as the RDP's texture unit gives them: a picture filtered as
// the other modes ask passes the check, one filtered otherwise fails; the
// tile's addressing and the commands that set filter and tile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "expected_frame.h"
#include "morvex_test/texture_filter.h"
#include "texture_modes.h"
#include "triangle_raster.h"

namespace quellmar::test {
namespace {

using morvex::test::TexelPicture;

// Texels black, red (right of it), green (below it) and white.
const TexelPicture corners{2, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}}};

constexpr TileAxis clamped{.origin = 0, .last = 1, .clamp = true};

// A square of 64 pixels at (100, 60) whose texture coordinates run from 0 to
// 2 texels on each axis: 32 pixels a texel, so that pixel corners fall on
// fractions of 1/32, and half the square lies past the clamp.
constexpr int left = 100, top = 60, side = 64;
constexpr double pixels_per_texel = 32;
constexpr uint16_t ground = 0x8421; // grey

// A colour of the texture at texel coordinates (s, t), each already clamped
// to 0..1, worked out by hand for these four texels.
using Reading = std::function<Rgb(double s, double t)>;

int level(double v) { return static_cast<int>(std::lround(255 * v)); }

Rgb three_point(double s, double t) { return {level(s), level(t), level(std::max(0.0, s + t - 1))}; }
Rgb four_texels(double s, double t) { return {level(s), level(t), level(s * t)}; }
Rgb axes_crossed(double s, double t) { return three_point(t, s); }
Rgb point(double s, double t) {
    return {level(std::floor(s)), level(std::floor(t)), level(std::floor(s) * std::floor(t))};
}
Rgb centres_at_middles(double s, double t) {
    return three_point(std::clamp(s - 0.5, 0.0, 1.0), std::clamp(t - 0.5, 0.0, 1.0));
}

// The picture of the square read as `reading` says, in the colour image's
// five bits a channel.
FrameImage square_picture(const Reading& reading) {
    std::vector<uint16_t> words(size_t(frame_width) * frame_height, ground);
    for (int y = top; y < top + side; y++) {
        for (int x = left; x < left + side; x++) {
            const double s = std::min(1.0, (x - left) / pixels_per_texel);
            const double t = std::min(1.0, (y - top) / pixels_per_texel);
            words[size_t(y) * frame_width + x] = rgba16_of(reading(s, t));
        }
    }
    return FrameImage::from_rgba16(words);
}

// The square painted as the battle's painters paint textured triangles.
ExpectedFrame square_frame(const TextureSampling& sampling) {
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("ground", 0), ColourRange::of(rgb_of_rgba16(ground)));
    const int square = frame.shape("square", 0, true);
    const auto at = [](double x, double y) {
        return ClipVertex{
            (x - 160) / 160, (120 - y) / 120, 0, 1, {(x - left) / pixels_per_texel, (y - top) / pixels_per_texel}};
    };
    const ClipVertex a = at(left, top), b = at(left + side, top), c = at(left, top + side),
                     d = at(left + side, top + side);
    const auto paint = [&](int sx, int sy, double, const auto& attributes) {
        const auto colour = filtered_colour(corners, sampling, attributes[0], attributes[1]);
        ASSERT_TRUE(colour.has_value());
        frame.paint(sx, sy, square, *colour);
    };
    raster_triangle_at_pixels(a, b, c, paint);
    raster_triangle_at_pixels(b, d, c, paint);
    return frame;
}

std::string square_result(const ExpectedFrame& frame, const FrameImage& picture) {
    for (const auto& shape : frame.check_rdram(picture).shapes) {
        if (shape.name == "square") return shape.result;
    }
    return "no result";
}

TEST(TexelFilter, APictureFilteredOtherwiseThanTheModesAskFails) {
    struct Case {
        const char* what;
        bool three_point_asked;
        Reading drawn;
        bool passes;
    };
    const Case cases[] = {
        {"three-point, as asked", true, three_point, true},
        {"four texels for three", true, four_texels, false},
        {"the fractions' axes crossed", true, axes_crossed, false},
        {"a point sample", true, point, false},
        {"texel centres at their middles", true, centres_at_middles, false},
        {"a point sample, as asked", false, point, true},
        {"three-point for a point sample", false, three_point, false},
    };
    for (const Case& c : cases) {
        const ExpectedFrame frame = square_frame({c.three_point_asked, clamped, clamped});
        const std::string result = square_result(frame, square_picture(c.drawn));
        if (c.passes) {
            EXPECT_EQ(result, "ok") << c.what;
        } else {
            EXPECT_NE(result, "ok") << c.what;
        }
    }
}

// The colours a coordinate may take: those of the filter within 1/32 of a
// texel of it on either axis, which the write-back rounds to eight bits
// either way.
TEST(TexelFilter, AColourSpansTheFilterOverOneCoordinateStepEitherWay) {
    // Texels 0 and 255 in red along s; in green 0, 255 on the first row and
    // 255, 0 on the second, whose three-point filter peaks on the diagonal.
    const TexelPicture saddle{2, 2, {{0, 0, 0}, {255, 255, 0}, {0, 255, 0}, {255, 0, 0}}};
    const TexelPicture lone{3, 2, {{0, 0, 0}, {255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}, {0, 0, 0}}};
    struct Case {
        const char* what;
        const TexelPicture& picture;
        double s, t;
        int red[2], green[2];
    };
    const Case cases[] = {
        // Red 255 s from s = 7/32 to 9/32; green 255 (s + t), t up to 1/32
        // (clamped below 0).
        {"on a slope", saddle, 0.25, 0.0, {56, 72}, {56, 80}},
        // The filter's highest, 255, lies where the diagonal crosses the
        // span's edges (at s = 15/32 and at t = 31/64), between the corners'
        // 243 and 251.
        {"across the diagonal", saddle, 0.5, 0.5 + 1.0 / 64, {120, 135}, {235, 255}},
        // Clamped at the last texel, past it the texel itself.
        {"past the clamp", saddle, 1.5, 0.0, {255, 255}, {247, 255}},
        // A bright column of texels inside the span: its own colour, 247 at
        // the span's ends.
        {"around a bright column", lone, 1.0, 0.5, {247, 255}, {247, 255}},
    };
    for (const Case& c : cases) {
        const TileAxis s{.last = double(c.picture.width - 1), .clamp = true};
        const TileAxis t{.last = double(c.picture.height - 1), .clamp = true};
        const auto colour = filtered_colour(c.picture, {true, s, t}, c.s, c.t);
        ASSERT_TRUE(colour.has_value()) << c.what;
        EXPECT_EQ(rounded_low(*colour).r, c.red[0]) << c.what;
        EXPECT_EQ(rounded_high(*colour).r, c.red[1]) << c.what;
        EXPECT_EQ(rounded_low(*colour).g, c.green[0]) << c.what;
        EXPECT_EQ(rounded_high(*colour).g, c.green[1]) << c.what;
    }
}

// Point samples in the middles of texels, where the coordinate's slack keeps
// to one texel: which texel a coordinate reads through the tile.
TEST(TexelFilter, TheTileAddressesTexelsAsTheRdpDoes) {
    const TexelPicture row{4, 1, {{0, 0, 0}, {40, 40, 40}, {80, 80, 80}, {120, 120, 120}}};
    struct Case {
        const char* what;
        TileAxis s;
        double coordinate;
        int texel; // -1: outside the picture
    };
    const Case cases[] = {
        {"inside", {.last = 3}, 2.5, 2},
        {"clamped past the last texel", {.last = 3, .clamp = true}, 5.5, 3},
        {"clamped before the first", {.last = 3, .clamp = true}, -2.5, 0},
        {"clamped without a mask", {.last = 3}, 5.5, 3},
        {"clamped to a smaller tile", {.last = 1, .clamp = true}, 2.5, 1},
        {"wrapped", {.mask = 2}, 5.5, 1},
        {"wrapped from below", {.mask = 2}, -0.5, 3},
        {"mirrored", {.mirror = true, .mask = 2}, 5.5, 2},
        {"mirrored from below", {.mirror = true, .mask = 2}, -0.5, 0},
        {"halved by the shift", {.shift = 1, .last = 3}, 5.5, 2},
        {"doubled by the shift", {.shift = 15, .last = 3}, 1.25, 2},
        {"from the tile's origin", {.origin = 1, .last = 4}, 1.5, 0},
        {"clamped from the tile's origin", {.origin = 1, .last = 3, .clamp = true}, 4.5, 2},
        {"past the picture in a wider tile", {.last = 7}, 5.5, -1},
        {"wrapped within more texels than the picture has", {.mask = 3}, -0.5, -1},
    };
    for (const Case& c : cases) {
        const TextureSampling sampling{false, c.s, {.last = 0, .clamp = true}};
        const auto colour = filtered_colour(row, sampling, c.coordinate, 0.5);
        if (c.texel < 0) {
            EXPECT_FALSE(colour.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(colour.has_value()) << c.what;
        EXPECT_EQ(colour->low[0], 40 * c.texel) << c.what;
        EXPECT_EQ(colour->high[0], 40 * c.texel) << c.what;
    }
}

// A tile that reads the texture otherwise than the cartridge's coordinates
// name its texels (a texture load gone wrong) is not painted.
TEST(TexelFilter, ATileSpansItsPictureUnshiftedFromTheFirstTexelToTheLast) {
    const TexelPicture picture{4, 2, std::vector<Rgb>(8)};
    const TileAxis s{.last = 3, .clamp = true}, t{.last = 1, .clamp = true};
    EXPECT_TRUE(spans_picture({true, s, t}, picture));
    struct Case {
        const char* what;
        TileAxis s, t;
    };
    const Case cases[] = {
        {"from the second texel", {.origin = 1, .last = 3}, t},
        {"a texel short", {.last = 2}, t},
        {"a texel over", s, {.last = 2}},
        {"shifted", s, {.shift = 1, .last = 1}},
    };
    for (const Case& c : cases) EXPECT_FALSE(spans_picture({true, c.s, c.t}, picture)) << c.what;
}

// Every sample of a pixel takes the texture coordinates of the pixel's corner,
// where the RDP (and the renderer) take them, whichever of its samples the
// triangle covers; through the perspective divide.
TEST(TriangleRaster, APixelsSamplesTakeTheAttributesOfItsCorner) {
    // A triangle leaning away from the eye (w from 1 to 3), whose attributes
    // are its screen position times w: divided back they are the position.
    const auto at = [](double x, double y, double w) {
        return ClipVertex{(x - 160) / 160 * w, (120 - y) / 120 * w, 0, w, {x * w, y * w, w}};
    };
    int samples = 0;
    raster_triangle_at_pixels(at(10.3, 20.6, 1), at(90.8, 25.1, 3), at(30.2, 80.4, 2),
                              [&](int sx, int sy, double, const auto& a) {
                                  samples++;
                                  const double w = a[2];
                                  EXPECT_NEAR(a[0] / w, sx / 2, 1e-9) << sx << ", " << sy;
                                  EXPECT_NEAR(a[1] / w, sy / 2, 1e-9) << sx << ", " << sy;
                              });
    EXPECT_GT(samples, 0);
}

TEST(TextureModes, FollowsTheFilterAndTheTileTheCommandsSet) {
    TextureModes modes;
    // The 3D set-up: one cycle, the three-point filter.
    modes.follow(0xBA001402u, 0);
    modes.follow(0xBA000C02u, 0x2000u);
    // The game's drawing tile: tile 0 clamped on both axes, 16 x 8 texels.
    modes.follow(0xF5400200u, 0x00080200u);
    modes.follow(0xF2000000u, 15u << 14 | 7u << 2);
    std::optional<TextureSampling> sampling = modes.sampling();
    ASSERT_TRUE(sampling.has_value());
    EXPECT_TRUE(sampling->filtered);
    EXPECT_TRUE(sampling->s.clamp && sampling->t.clamp);
    EXPECT_FALSE(sampling->s.mirror || sampling->t.mirror);
    EXPECT_EQ(sampling->s.last, 15);
    EXPECT_EQ(sampling->t.last, 7);

    // Tile 2: t mirrored within 8 texels and shifted left by one, s wrapped
    // within 16 and shifted right by one, from (1.25, 2.5) to (15.75, 7.75);
    // the texture command names it.
    modes.follow(0xF5400200u, 0x02000000u | 1u << 18 | 3u << 14 | 15u << 10 | 4u << 4 | 1u);
    modes.follow(0xF2000000u | 5u << 12 | 10u, 0x02000000u | 63u << 12 | 31u);
    modes.follow(0xBB000201u, 0x80004000u);
    sampling = modes.sampling();
    ASSERT_TRUE(sampling.has_value());
    EXPECT_FALSE(sampling->s.clamp || sampling->s.mirror);
    EXPECT_TRUE(sampling->t.mirror);
    EXPECT_FALSE(sampling->t.clamp);
    EXPECT_EQ(sampling->s.mask, 4);
    EXPECT_EQ(sampling->t.mask, 3);
    EXPECT_EQ(sampling->s.shift, 1);
    EXPECT_EQ(sampling->t.shift, 15);
    EXPECT_EQ(sampling->s.origin, 1.25);
    EXPECT_EQ(sampling->t.origin, 2.5);
    EXPECT_EQ(sampling->s.last, 15.75);
    EXPECT_EQ(sampling->t.last, 7.75);

    // Point sampling; the other modes set whole; copy mode, which samples
    // points whatever filter is set after it.
    modes.follow(0xBA000C02u, 0);
    EXPECT_FALSE(modes.sampling()->filtered);
    modes.set_othermode_high(0x2000u);
    EXPECT_TRUE(modes.sampling()->filtered);
    modes.follow(0xBA001402u, 0x200000u);
    modes.follow(0xBA000C02u, 0x2000u);
    EXPECT_FALSE(modes.sampling()->filtered);
    // The average filter is not painted.
    modes.follow(0xEF003000u, 0);
    EXPECT_FALSE(modes.sampling().has_value());
}

} // namespace
} // namespace quellmar::test
