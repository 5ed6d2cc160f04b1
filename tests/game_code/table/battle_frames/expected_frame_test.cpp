// The battle frames' check on pictures made by hand: the colour image at its
// own five bits (a translucent shape at the blend its modes give, the draws'
// dither, one shape's colour on an edge), the window's pixels as blends of
// the colours around them, the picture's border, every pixel no shape covers
// one the frame leaves, the shapes a milestone needs, and which message an
// announcement shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "announcement.h"
#include "expected_frame.h"
#include "game_common/memory.h"
#include "game_models/memory_map.h"
#include "game_test/battle_hud.h"
#include "morvex_test/guest_memory.h"
#include "triangle_raster.h"

namespace quellmar::test {
namespace {

constexpr uint16_t ground = 0x07C1; // green
constexpr uint16_t block = 0xF801;  // red

// A colour image of `ground` with a `block` rectangle.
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

// A colour image or a window of 8-bit colours, pixel by pixel.
FrameImage image_of(const std::function<Rgb(int x, int y)>& colour) {
    std::vector<Rgb> pixels;
    for (int y = 0; y < frame_height; y++) {
        for (int x = 0; x < frame_width; x++) pixels.push_back(colour(x, y));
    }
    return FrameImage::from_rgb(pixels);
}

// The 8-bit colour the colour image shows for a target value cut to five bits.
Rgb cut(Rgb value) {
    return rgb_of_rgba16(rgba16_of({std::min(value.r, 255), std::min(value.g, 255), std::min(value.b, 255)}));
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
    const ExpectedFrame::Check same = frame.check_rdram(picture(10, 10, 10, 10));
    EXPECT_EQ(result_of(same, "block"), "ok");
    EXPECT_EQ(result_of(same, "ground"), "ok");
    EXPECT_EQ(result_of(same, "pixels no shape covers"), "ok");
    // Moved a pixel right: a column of the block shows ground, one of the
    // ground shows the block.
    const ExpectedFrame::Check moved = frame.check_rdram(picture(11, 10, 10, 10));
    EXPECT_EQ(result_of(moved, "block"), "pixel 10, 10 has 0 255 0, expected 255 0 0 (10 of 100 wrong)");
    EXPECT_EQ(result_of(moved, "ground"), "pixel 20, 10 has 255 0 0, expected 0 255 0 (10 of 76700 wrong)");
}

// Every pixel no shape covers must be one the frame says it leaves as an
// older frame drew it, and those are all uncovered; the window shows there
// what the colour image keeps, and its pixels beside them are checked too.
TEST(ExpectedFrame, PixelsNoShapeCoversAreExactlyThoseTheFrameLeaves) {
    const std::string why = "the rows below everything the frame draws";
    ExpectedFrame frame = painted(100);
    frame.leave(0, 100, frame_width, frame_height - 100, why);
    const FrameImage written = picture(10, 10, 10, 10);
    const ExpectedFrame::Check check = frame.check_rdram(written);
    EXPECT_EQ(result_of(check, "pixels no shape covers"), "ok");
    EXPECT_EQ(check.left, uint32_t(frame_width * (frame_height - 100)));
    EXPECT_EQ(check.why_left, why);

    // One unchecked pixel more than the frame leaves.
    ExpectedFrame gap;
    const int gap_ground = gap.shape("ground", 0);
    for (int y = 0; y < 100; y++) {
        for (int x = 0; x < frame_width; x++) {
            if (x != 5 || y != 50) gap.fill(x, y, 1, 1, gap_ground, ColourRange::of(rgb_of_rgba16(ground)));
        }
    }
    gap.leave(0, 100, frame_width, frame_height - 100, why);
    EXPECT_EQ(result_of(gap.check_rdram(written), "pixels no shape covers"),
              "pixel 5, 50 is covered by no shape and is not one the frame leaves (1 such pixels)");
    // A row said to be left that a shape covers.
    ExpectedFrame covered = painted(100);
    covered.leave(0, 99, frame_width, frame_height - 99, why);
    EXPECT_EQ(result_of(covered.check_rdram(written), "pixels no shape covers"),
              "pixel 0, 99 is one the frame leaves, yet a shape covers it (320 such pixels)");

    // The window shows the colour image's older pixels, as the presentation
    // mixes them with their neighbours; a pixel beside them is checked
    // against them too.
    const auto shown = [&](Rgb row_99, Rgb row_150) {
        return image_of([&](int x, int y) {
            if (y == 99) return row_99;
            if (y == 150) return row_150;
            return written.at(x, y);
        });
    };
    const Rgb green = rgb_of_rgba16(ground), yellow{255, 255, 0};
    const Rgb near_green{0, 250, 3}; // what the target holds may lie up to a step above the five bits
    EXPECT_EQ(result_of(frame.check_window(shown(green, near_green), written), "ground"), "ok");
    EXPECT_EQ(result_of(frame.check_window(shown(green, near_green), written), "pixels the frame leaves"), "no result");
    EXPECT_EQ(result_of(frame.check_window(shown(green, yellow), written), "pixels the frame leaves"),
              "pixel 0, 150 has 255 255 0, expected 0 248 0 to 7 255 7, or a blend of it with what lies around it "
              "(320 of 44800 wrong)");
    EXPECT_NE(result_of(frame.check_window(shown(yellow, green), written), "ground"), "ok");
}

// A shape a milestone needs fails when none of its pixels is checked: not on
// the screen, or all it drew drawn over; seen through a translucent shape it
// is still checked.
TEST(ExpectedFrame, ARequiredShapeGoneFails) {
    ExpectedFrame frame = painted();
    frame.require("spark");
    frame.fill(0, 0, frame_width, frame_height, frame.shape("covered", 0, true), ColourRange::of({0, 0, 0}));
    frame.fill(0, 0, frame_width, frame_height, frame.shape("cover", 0), ColourRange::of({0, 0, 0}));
    frame.fill(40, 40, 10, 10, frame.shape("seen through", 0, true), ColourRange::of({0, 0, 248}));
    for (int sy = 80; sy < 100; sy++) {
        for (int sx = 80; sx < 100; sx++) frame.blend(sx, sy, frame.shape("glass", 0), {200, 200, 200}, 128);
    }
    const ExpectedFrame::Check check = frame.check_rdram(image_of([](int x, int y) {
        return x >= 40 && x < 50 && y >= 40 && y < 50 ? Rgb{0, 0, 255} : Rgb{0, 0, 0};
    }));
    EXPECT_EQ(result_of(check, "spark"), "not in the frame");
    EXPECT_EQ(result_of(check, "covered"), "nothing of it is left to check");
    EXPECT_EQ(result_of(check, "block"), "nothing of it is left to check");
    EXPECT_EQ(result_of(check, "seen through"), "ok");
}

// A translucent shape's samples take the blend of its colour and what lies
// below at its alpha (within that blend's rounding), its draw's dither added:
// a frame without it, or with it where nothing draws, fails.
TEST(ExpectedFrame, ATranslucentShapeIsTheBlendItsModesGive) {
    const Rgb trail{200, 100, 50};
    constexpr double alpha = 0.5;
    const auto paint_trail = [&](ExpectedFrame& frame, const std::string& name, int left) {
        const int shape = frame.shape(name, 0, true, Dither::magic_square);
        for (int sy = 2 * 50; sy < 2 * 70; sy++) {
            for (int sx = 2 * left; sx < 2 * (left + 40); sx++) {
                frame.blend(sx, sy, shape, {{double(trail.r), double(trail.g), double(trail.b)}, alpha, 0.05});
            }
        }
    };
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("ground", 0), ColourRange::of(rgb_of_rgba16(ground)));
    paint_trail(frame, "trail", 100);
    // Green mixes to 177.5, which the renderer may round either way.
    const auto drawn = [&](int x, int y) {
        const Rgb green = rgb_of_rgba16(ground);
        if (x < 100 || x >= 140 || y < 50 || y >= 70) return green;
        const int d = dither_at(Dither::magic_square, x, y);
        return cut({100 + d, 178 + d, 25 + d});
    };
    EXPECT_EQ(result_of(frame.check_rdram(image_of(drawn)), "trail"), "ok");
    EXPECT_EQ(result_of(frame.check_rdram(picture(0, 0, 0, 0)), "trail"),
              "pixel 100, 50 over ground has 0 255 0, expected 99 181 24 (800 of 800 wrong)");
    // A second trail 40 pixels to the left, where nothing draws.
    paint_trail(frame, "trail 40 pixels to the left", 60);
    EXPECT_EQ(result_of(frame.check_rdram(image_of(drawn)), "trail 40 pixels to the left"),
              "pixel 60, 50 over ground has 0 255 0, expected 99 181 24 (800 of 800 wrong)");
}

// The target keeps a draw's colour finer than an 8-bit step, and a
// translucent shape drawn over it mixes that finer value: a black fade at
// alpha 159 over a filtered green of 41.4 leaves 15.59, which the write-back
// rounds to 16 and cuts to 2 (shown as 16); the green rounded to 41 first
// would leave 15.44, cut to 1 (shown as 8).
TEST(ExpectedFrame, ATranslucentShapeMixesTheColourTheTargetKeepsBelowIt) {
    const Channels filtered{33, 41.4, 140};
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("model", 0), ColourRange{filtered, filtered});
    const int fade = frame.shape("fade", 0, true);
    for (int sy = 0; sy < samples_down; sy++) {
        for (int sx = 0; sx < samples_across; sx++) frame.blend(sx, sy, fade, Rgb{0, 0, 0}, 159);
    }
    struct Case {
        const char* what;
        int green;
        bool right;
    };
    const Case cases[] = {{"the finer green mixed", 16, true}, {"the green rounded to eight bits first", 8, false}};
    for (const Case& c : cases) {
        const FrameImage written = image_of([&](int, int) { return Rgb{8, c.green, 49}; });
        const std::string result = result_of(frame.check_rdram(written), "fade");
        EXPECT_EQ(result == "ok", c.right) << c.what << ": " << result;
    }
}

// The colour image holds five bits a channel: the target's 8-bit value, the
// draw's dither added, cut to them. A write-back that rounds before it cuts,
// or that dithers pixels whose draws ask for none, is a step off.
TEST(ExpectedFrame, TheColourImageIsCheckedAtItsOwnFiveBits) {
    const Rgb plain_colour{206, 123, 57}, shaded{100, 60, 20};
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape("copied picture", 0), ColourRange::of(plain_colour));
    frame.fill(100, 100, 50, 50, frame.shape("model", 0, true, Dither::magic_square), ColourRange::of(shaded));
    struct Case {
        const char* what;
        std::function<int(int value, int dither)> write_back; // of an 8-bit value and the dither there
        bool right;
    };
    const Case cases[] = {
        {"the cut", [](int v, int d) { return v + d; }, true},
        {"rounding before the cut", [](int v, int d) { return v + d + 4; }, false},
        {"no dither for the model", [](int v, int) { return v; }, false},
        {"the model's dither everywhere", [](int v, int d) { return v + d; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool everywhere = std::string(c.what) == "the model's dither everywhere";
        const FrameImage written = image_of([&](int x, int y) {
            const bool model = x >= 100 && x < 150 && y >= 100 && y < 150;
            const int d = model || everywhere ? dither_at(Dither::magic_square, x, y) : 0;
            const Rgb value = model ? shaded : plain_colour;
            return cut({c.write_back(value.r, d), c.write_back(value.g, d), c.write_back(value.b, d)});
        });
        const ExpectedFrame::Check check = frame.check_rdram(written);
        const bool right = result_of(check, "copied picture") == "ok" && result_of(check, "model") == "ok";
        EXPECT_EQ(right, c.right) << result_of(check, "copied picture") << "; " << result_of(check, "model");
    }
    // The one-step difference the renderer's old write-back left on a copied
    // picture.
    const FrameImage a_step_up = image_of([](int, int) { return Rgb{214, 132, 66}; });
    EXPECT_EQ(result_of(frame.check_rdram(a_step_up), "copied picture"),
              "pixel 0, 0 has 214 132 66, expected 206 123 57 (74300 of 74300 wrong)");
}

// In the window a pixel is a blend of its colour and those around it (the
// presentation's filter mixes neighbours, and its drawing's edges may lie a
// pixel off), never a colour outside their blends; a pixel on the picture's
// edge blends with the black beyond it.
TEST(ExpectedFrame, AWindowPixelIsABlendOfTheColoursAroundIt) {
    const ExpectedFrame frame = painted();
    const FrameImage written = picture(10, 10, 10, 10);
    struct Case {
        const char* what;
        int x, y;
        Rgb shown;
        bool right;
    };
    const Case cases[] = {
        {"an edge pixel as it is", 9, 15, {0, 255, 0}, true},
        {"an edge pixel a fifth red", 9, 15, {51, 204, 0}, true},
        {"an edge pixel half and half", 9, 15, {128, 128, 0}, true},
        {"an edge pixel in the other side's colour", 9, 15, {255, 0, 0}, true},
        {"an edge pixel yellow", 9, 15, {255, 255, 0}, false},
        {"a pixel with nothing red around it half red", 30, 15, {128, 128, 0}, false},
        {"the bottom-right corner darkened by the black beyond", 319, 239, {0, 230, 0}, true},
        {"the bottom-right corner in another colour", 319, 239, {0, 230, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameImage window =
            image_of([&](int x, int y) { return x == c.x && y == c.y ? c.shown : written.at(x, y); });
        const ExpectedFrame::Check check = frame.check_window(window, written);
        const bool right = result_of(check, "ground") == "ok" && result_of(check, "block") == "ok";
        EXPECT_EQ(right, c.right) << result_of(check, "ground");
    }
}

// The picture's border is checked like any other pixel: a rectangle whose
// texture coordinate runs one texel further changes the last column.
TEST(ExpectedFrame, TheBorderIsChecked) {
    const ExpectedFrame frame = painted();
    const FrameImage wrong_corner =
        image_of([](int x, int y) { return rgb_of_rgba16(x == 319 && y == 239 ? block : ground); });
    EXPECT_EQ(result_of(frame.check_rdram(wrong_corner), "ground"),
              "pixel 319, 239 has 255 0 0, expected 0 255 0 (1 of 76700 wrong)");
}

// A triangle whose slanted edge crosses pixels at every fraction: a picture
// that covers a pixel when its corner lies inside agrees in RDRAM; one most
// of a pixel wider only in the window, whose drawing's edges may lie a pixel
// off.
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
    EXPECT_EQ(result_of(frame.check_rdram(drawn(0)), "triangle"), "ok");
    EXPECT_EQ(result_of(frame.check_rdram(drawn(0)), "ground"), "ok");
    EXPECT_NE(result_of(frame.check_rdram(drawn(0.015)), "ground"), "ok");
    EXPECT_EQ(result_of(frame.check_window(drawn(0.015), drawn(0)), "ground"), "ok");
}

// Which message an announcement shows comes from the file its model was
// loaded from; the milestone that expects one fails with the other.
TEST(Announcement, EachMilestoneExpectsItsOwnMessage) {
    morvex::test::Rdram memory;
    constexpr uint32_t record = 0x80300000, model = 0x80301000, file_data = 0x80302000;
    memory.set_u32(record + models::model_record::model_template_ptr.offset, model);
    memory.set_u32(model + models::model_template::asset.offset, file_data);
    const uint32_t entry = models::asset_table.address + 3 * models::asset_entry::size;
    memory.set_u32(entry + models::asset_entry::data.offset, file_data);
    const auto name_file = [&](const char* name) {
        std::vector<uint8_t> bytes(models::asset_entry::name.size, 0);
        std::memcpy(bytes.data(), name, std::strlen(name));
        memory.write_bytes(entry + models::asset_entry::name.offset, bytes);
    };
    name_file(win_model_file);
    const Announcement win = announcement_of(memory.base(), record);
    EXPECT_EQ(win.name, "the winner's message");
    EXPECT_EQ(win.colour, win_colour);
    name_file(call_model_file);
    const Announcement call = announcement_of(memory.base(), record);
    EXPECT_EQ(call.name, "the round's call");
    EXPECT_EQ(call.colour, call_colour);
    name_file("SPARK");
    EXPECT_EQ(announcement_of(memory.base(), record).colour, 0);

    // A milestone that shows the winner's message, drawn with the round's call.
    ExpectedFrame frame;
    frame.fill(0, 0, frame_width, frame_height, frame.shape(win.name, 0, true),
               ColourRange::of(rgb_of_rgba16(win.colour)));
    const auto shows = [&](uint16_t colour) {
        return result_of(frame.check_rdram(image_of([&](int, int) { return rgb_of_rgba16(colour); })), win.name);
    };
    EXPECT_EQ(shows(win.colour), "ok");
    EXPECT_NE(shows(call.colour), "ok");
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
