// The battle frames' check on pictures made by hand: a pixel inside a shape
// takes its colour, one on an edge either side's, a pixel no shape covers is
// counted and left alone, and a shape a frame needs fails when it is missing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expected_frame.h"
#include "triangle_raster.h"

namespace quellmar::test {
namespace {

constexpr uint16_t ground = 0x07C1; // green
constexpr uint16_t block = 0xF801;  // red

// A picture of `ground` with a `block` rectangle.
FrameImage picture(int left, int top, int width, int height, int rows = frame_height) {
    std::vector<uint16_t> words(size_t(frame_width) * frame_height, 0);
    for (int y = 0; y < rows; y++) {
        for (int x = 0; x < frame_width; x++) {
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            words[size_t(y) * frame_width + x] = inside ? block : ground;
        }
    }
    return FrameImage::from_rgba16(words);
}

ExpectedFrame painted(int rows = frame_height) {
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, rows, frame.shape("ground", 0), ColourRange::of(rgb_of_rgba16(ground)));
    frame.fill(10, 10, 10, 10, frame.shape("block", 0, true), ColourRange::of(rgb_of_rgba16(block)));
    return frame;
}

std::string result_of(const ExpectedFrame::Check& check, const std::string& shape) {
    for (const auto& result : check.shapes) {
        if (result.name == shape) return result.result;
    }
    return "no result";
}

TEST(ExpectedFrame, NamesTheShapeThePixelAndHowManyAreWrong) {
    const ExpectedFrame frame = painted();
    const ExpectedFrame::Check same = frame.check(picture(10, 10, 10, 10), 1, 0, 0);
    EXPECT_EQ(result_of(same, "block"), "ok");
    EXPECT_EQ(result_of(same, "ground"), "ok");
    EXPECT_EQ(same.undrawn, 0u);
    // Moved a pixel right: a column of the block shows ground, one of the
    // ground shows the block.
    const ExpectedFrame::Check moved = frame.check(picture(11, 10, 10, 10), 1, 0, 0);
    EXPECT_EQ(result_of(moved, "block"), "pixel 10, 10 has 0 255 0, expected 255 0 0 (10 of 100 wrong)");
    EXPECT_EQ(result_of(moved, "ground"), "pixel 20, 10 has 255 0 0, expected 0 255 0 (10 of 76700 wrong)");
}

TEST(ExpectedFrame, CountsWhatNothingDrawsAndFailsAMissingShape) {
    ExpectedFrame frame = painted(100);
    frame.shape("spark", 0, true);
    const ExpectedFrame::Check check = frame.check(picture(10, 10, 10, 10), 1, 0, 0);
    EXPECT_EQ(check.undrawn, uint32_t(frame_width * (frame_height - 100)));
    EXPECT_EQ(check.first_undrawn, "pixel 0, 100");
    EXPECT_EQ(result_of(check, "spark"), "not in the frame");
    EXPECT_EQ(result_of(check, "block"), "ok");
}

// A triangle whose slanted edge crosses pixels at every fraction: a picture
// that covers a pixel when its corner lies inside agrees in RDRAM; one most
// of a pixel wider only in the window, whose band spreads edges.
TEST(ExpectedFrame, AnEdgePixelTakesEitherSidesColour) {
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("ground", 0), ColourRange::of(rgb_of_rgba16(ground)));
    const int shape = frame.shape("triangle", 0, true);
    const auto at = [](double x, double y) { return ClipVertex{(x - 160) / 160, (120 - y) / 120, 0, 1, {}}; };
    raster_triangle(at(20.3, 30.6), at(120.7, 30.6), at(20.3, 90.1), [&](int sx, int sy, double, const auto&) {
        frame.paint(sx, sy, shape, ColourRange::of(rgb_of_rgba16(block)));
    });
    const auto drawn = [](double widen) {
        std::vector<uint16_t> words(size_t(frame_width) * frame_height, ground);
        for (int y = 0; y < frame_height; y++) {
            for (int x = 0; x < frame_width; x++) {
                // The edge from (120.7, 30.6) to (20.3, 90.1), at the pixel's corner.
                const double edge = (x - 20.3) / 100.4 + (y - 30.6) / 59.5;
                if (x >= 20.3 && y >= 30.6 && x <= 120.7 && edge <= 1 + widen) words[size_t(y) * frame_width + x] = block;
            }
        }
        return FrameImage::from_rgba16(words);
    };
    EXPECT_EQ(result_of(frame.check(drawn(0), 1, 0, 0), "triangle"), "ok");
    EXPECT_EQ(result_of(frame.check(drawn(0), 1, 0, 0), "ground"), "ok");
    EXPECT_NE(result_of(frame.check(drawn(0.015), 1, 0, 0), "ground"), "ok");
    EXPECT_EQ(result_of(frame.check(drawn(0.015), 2, 0, 0), "ground"), "ok");
}

TEST(TriangleRaster, KeepsToTheScreenAndThePartBeforeTheNearPlane) {
    std::vector<std::pair<int, int>> samples;
    const auto visit = [&](int sx, int sy, double, const auto&) { samples.push_back({sx, sy}); };
    // Wholly behind the near plane: nothing.
    raster_triangle({0, 0, -2, 1, {}}, {1, 0, -3, 1, {}}, {0, 1, -2, 1, {}}, visit);
    EXPECT_TRUE(samples.empty());
    // Reaching far off the screen and through the near plane: samples on the
    // screen only.
    raster_triangle({-50, -0.5, 0.5, 1, {}}, {50, -0.5, 0.5, 1, {}}, {0, 3, -3, 1, {}}, visit);
    EXPECT_FALSE(samples.empty());
    for (const auto& [sx, sy] : samples) {
        EXPECT_TRUE(sx >= 0 && sy >= 0 && sx < samples_across && sy < samples_down) << sx << ", " << sy;
    }
}

} // namespace
} // namespace quellmar::test
