// A prompt-like dialog drawn through the CPU rasteriser at 1080p and 2160p: colours
// at points, edges where layout put them, and the two sizes agreeing once the larger
// one is scaled down (dp scaling).
#include "software_renderer.h"
#include "uikit/document.h"
#include "uikit_fixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fstream>
#include <unistd.h>

namespace uikit::test {
namespace {

// Sizes are in dp, which is 1 px at 1080 and 2 px at 2160. The prompt's border box is 700 + 2×32
// padding + 2×2 border = 768 dp wide.
const char* prompt_rcss = R"(
body { display: block; font-family: "DejaVu Sans"; }
div { display: block; }
#backdrop { width: 100%; height: 100%; background-color: rgba(0, 0, 0, 0.5);
            display: flex; justify-content: center; align-items: center; }
#prompt { width: 700dp; padding: 32dp; background-color: #1a1a2e; border: 2dp #6a5acd; border-radius: 16dp; }
#title { font-size: 36dp; line-height: 44dp; color: white; }
#text { font-size: 24dp; line-height: 32dp; color: #cccccc; margin-top: 16dp; }
#buttons { display: flex; flex-direction: row; column-gap: 24dp; margin-top: 32dp; }
button { display: block; flex: 1 1 0; padding: 16dp; font-size: 24dp; line-height: 24dp; text-align: center;
         color: #cccccc; border: 2dp #17d6e8; border-radius: 12dp; background-color: rgba(23, 214, 232, 0.05); }
#confirm { border-color: #22b14c; background-color: #22b14c40; }
)";

// The stylesheet is linked by a relative href, so prompt.rcss must be written into the same folder
// as the document.
const char* prompt_rml = R"(<rml><head><title>Prompt</title><link type="text/rcss" href="prompt.rcss"/></head>
<body><div id="backdrop"><div id="prompt">
  <div id="title">Graphics options have changed</div>
  <div id="text">Would you like to apply or discard the changes?</div>
  <div id="buttons"><button id="confirm">Apply</button><button id="cancel">Discard</button></div>
</div></div></body></rml>)";

// The frame is cleared to this colour before the UI draws, and the half-transparent backdrop is
// blended over it.
const Colourb game_image{40, 80, 120, 255};

// One rendered frame plus the border rectangle of each element id the tests inspect.
struct Rendered {
    Image image;
    std::map<std::string, Rect> rects;
};

class Render : public UikitTest {
protected:
    // Writes the two files, builds a private Context sized to the frame, then loads, updates and
    // renders once. It returns the pixels and the border rects.
    Rendered render_prompt(int width, int height) {
        // One folder per process: ctest runs the cases of this file side by side.
        const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("uikit_render_test_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "prompt.rcss") << prompt_rcss;
        std::ofstream(dir / "prompt.rml") << prompt_rml;

        SoftwareRenderer renderer(width, height);
        renderer.clear(game_image);
        ContextDesc desc;
        desc.dimensions = {width, height};
        // height / 1080: 1 at 1080p, 2 at 2160p.
        desc.dp_ratio = float(height) / 1080.0f;
        desc.render_interface = &renderer;
        Context ctx(desc);
        Document* d = ctx.load_document(dir / "prompt.rml");
        EXPECT_NE(d, nullptr);
        // On a failed load the caller gets an empty Rendered.
        if (!d) return {};
        d->show();
        ctx.update();
        ctx.render();
        Rendered out;
        out.image = renderer.image();
        for (const char* id : {"backdrop", "prompt", "title", "text", "buttons", "confirm", "cancel"}) {
            out.rects[id] = border_rect(d->get_element_by_id(id));
        }
        // When UIKIT_WRITE_IMAGES names a folder, prompt_1080.png and prompt_2160.png are saved
        // there for inspection.
        if (const char* dump = std::getenv("UIKIT_WRITE_IMAGES")) {
            out.image.write_png(std::string(dump) + "/prompt_" + std::to_string(height) + ".png");
        }
        return out;
    }
};

// Compares only r, g and b, each within tolerance; alpha is ignored.
bool near(Colourb a, Colourb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Straight-alpha source over an opaque destination, as the blend stage does it.
Colourb over(Colourb src, Colourb dst) {
    // Example: alpha 127 gives a = 0.498. Over game_image (40, 80, 120) each channel keeps 128/255
    // of its value: 20.08, 40.16 and 60.24, which round to (20, 40, 60).
    const float a = src.a / 255.0f;
    auto mix = [&](uint8_t s, uint8_t d) { return uint8_t(std::lround(s * a + d * (1 - a))); };
    return {mix(src.r, dst.r), mix(src.g, dst.g), mix(src.b, dst.b), 255};
}

TEST_F(Render, PromptDialogAtBothResolutions) {
    for (int height : {1080, 2160}) {
        SCOPED_TRACE(height);
        const float dp = float(height) / 1080.0f;
        // A 16:9 width: 1920 at 1080 and 3840 at 2160.
        const Rendered r = render_prompt(height * 16 / 9, height);
        const Image& img = r.image;
        // The test takes rgba 0.5 alpha as 127; tolerance 1 absorbs the rounding either way.
        const Colourb backdrop = over({0, 0, 0, 127}, game_image);
        const Colourb panel{0x1a, 0x1a, 0x2e, 255};

        // Backdrop over the game image; the dialog centred in the frame.
        EXPECT_TRUE(near(img.at(5, 5), backdrop, 1));
        const Rect p = r.rects.at("prompt");
        // 768 × dp: 768 px at 1080p and 1536 px at 2160p.
        EXPECT_NEAR(p.w, (700 + 64 + 4) * dp, 0.01f);
        EXPECT_NEAR(p.x + p.w / 2, img.width / 2.0f, 0.5f);
        EXPECT_NEAR(p.y + p.h / 2, img.height / 2.0f, 0.5f);

        // Panel fill inside, the border on the edge midpoints, rounded corners left open.
        const int cx = int(p.x + p.w / 2);
        // 20 dp below the top edge is past the 2 dp border and inside the 32 dp padding.
        EXPECT_TRUE(near(img.at(cx, int(p.y + 20 * dp)), panel, 1));
        // Half a dp in, so the sample falls inside the 2 dp border at the top midpoint, away from
        // the rounded corners.
        EXPECT_TRUE(near(img.at(cx, int(p.y + 0.5f * dp)), (Colourb{0x6a, 0x5a, 0xcd, 255}), 1));
        EXPECT_TRUE(near(img.at(int(p.x + 0.5f * dp), int(p.y + p.h / 2)), (Colourb{0x6a, 0x5a, 0xcd, 255}), 1));
        // With a 16 dp radius the corner arc is centred at (16, 16) dp. The point (2, 2) dp lies
        // 19.8 dp from that centre, outside the curve, so backdrop shows there.
        EXPECT_TRUE(near(img.at(int(p.x + 2 * dp), int(p.y + 2 * dp)), backdrop, 1));
        EXPECT_TRUE(near(img.at(int(p.x + p.w - 2 * dp), int(p.y + p.h - 2 * dp)), backdrop, 1));
        // Just outside the box is backdrop.
        EXPECT_TRUE(near(img.at(cx, int(p.y - 2 * dp)), backdrop, 1));

        // Two equal buttons in a row with the gap between them.
        const Rect a = r.rects.at("confirm");
        const Rect c = r.rects.at("cancel");
        EXPECT_NEAR(a.w, c.w, 0.01f);
        // column-gap of 24 dp between the two buttons.
        EXPECT_NEAR(c.x - (a.x + a.w), 24 * dp, 0.01f);
        // Buttons start after the prompt's 2 dp border and 32 dp padding: 34 dp in from each side.
        EXPECT_NEAR(a.x, p.x + 34 * dp, 0.01f);
        EXPECT_NEAR(c.x + c.w, p.x + p.w - 34 * dp, 0.01f);
        // 1 dp down lands in each button's 2 dp top border, which differs between confirm and
        // cancel.
        EXPECT_TRUE(near(img.at(int(a.x + a.w / 2), int(a.y + 1 * dp)), (Colourb{0x22, 0xb1, 0x4c, 255}), 1));
        EXPECT_TRUE(near(img.at(int(c.x + c.w / 2), int(c.y + 1 * dp)), (Colourb{0x17, 0xd6, 0xe8, 255}), 1));
        // 4 dp in is past the border, where the 0x40-alpha background blends over the panel.
        EXPECT_TRUE(near(img.at(int(a.x + 4 * dp), int(a.y + a.h / 2)), over({0x22, 0xb1, 0x4c, 0x40}, panel), 1));
        // 0.05 × 255 = 12.75, taken as alpha 12.
        EXPECT_TRUE(near(img.at(int(c.x + 4 * dp), int(c.y + a.h / 2)), over({23, 214, 232, 12}, panel), 1));

        // Text was drawn: bright pixels inside the title box, none in the gap below the buttons.
        const Rect t = r.rects.at("title");
        int bright = 0;
        for (int y = int(t.y); y < int(t.y + t.h); ++y)
            for (int x = int(t.x); x < int(t.x + t.w); ++x) bright += img.at(x, y).r > 200;
        // The threshold scales with area: 200 at 1080p and 800 at 2160p.
        EXPECT_GT(bright, int(200 * dp * dp));
        EXPECT_NEAR(t.h, 44 * dp, 0.01f);
        int stray = 0;
        // Samples the row 16 dp below the buttons, which is inside the 32 dp bottom padding. It
        // stays 40 dp in from each side, clear of the border and corners, so any non-panel pixel
        // there is stray drawing.
        for (int x = int(p.x + 40 * dp); x < int(p.x + p.w - 40 * dp); ++x)
            stray += !near(img.at(x, int(a.y + a.h + 16 * dp)), panel, 1);
        EXPECT_EQ(stray, 0);
    }
}

TEST_F(Render, DoubleDensityMatchesOnceScaledDown) {
    const Rendered small = render_prompt(1920, 1080);
    const Rendered large = render_prompt(3840, 2160);
    // Every rect at 2160 must be within 1 px of twice its 1080 counterpart.
    for (const auto& [id, rect] : small.rects) {
        const Rect& big = large.rects.at(id);
        EXPECT_NEAR(big.x, 2 * rect.x, 1.0f) << id;
        EXPECT_NEAR(big.y, 2 * rect.y, 1.0f) << id;
        EXPECT_NEAR(big.w, 2 * rect.w, 1.0f) << id;
        EXPECT_NEAR(big.h, 2 * rect.h, 1.0f) << id;
    }
    // Pixels agree except along glyph and curve edges, which differ in coverage.
    const Image reduced = downsample_2x(large.image);
    ASSERT_EQ(reduced.width, small.image.width);
    int differing = 0;
    for (int y = 0; y < reduced.height; ++y) {
        for (int x = 0; x < reduced.width; ++x) differing += !near(reduced.at(x, y), small.image.at(x, y), 48);
    }
    // Fewer than 1 in 500 pixels may differ by more than 48 in a channel: under 4147 at 1920x1080.
    EXPECT_LT(differing, reduced.width * reduced.height / 500) << differing << " pixels differ";
}

// All three boxes cover the top-left. #high is absolute and takes no flow space, #low starts at y
// 0, and #flow's -80px margin pulls it up over #low. The samples at 30, 70 and 90 each fall in a
// different mix of overlaps.
TEST_F(Render, PositionedBoxesPaintAboveTheFlowByZIndex) {
    SoftwareRenderer renderer(100, 100);
    renderer.clear({0, 0, 0, 255});
    context->set_render_interface(&renderer);
    context->set_dimensions({100, 100});
    Document* d =
        make_document("#high { position: absolute; left: 0; top: 0; width: 60px; height: 60px; background-color: "
                      "#ff0000; z-index: 2; }"
                      "#low { position: relative; width: 80px; height: 80px; background-color: #00ff00; z-index: 1; }"
                      "#flow { width: 100px; height: 100px; margin-top: -80px; background-color: #0000ff; }");
    d->set_inner_rml(R"(<div id="high"/><div id="low"/><div id="flow"/>)");
    update();
    context->render();
    EXPECT_EQ(renderer.at(30, 30), (Colourb{255, 0, 0, 255}));
    EXPECT_EQ(renderer.at(70, 70), (Colourb{0, 255, 0, 255})) << "positioned over the later in-flow box";
    EXPECT_EQ(renderer.at(90, 90), (Colourb{0, 0, 255, 255}));
    // Hit testing must pick the same topmost box that painting put on top.
    EXPECT_EQ(context->element_at_point({30, 30}), d->get_element_by_id("high"));
    EXPECT_EQ(context->element_at_point({70, 70}), d->get_element_by_id("low"));
    context->set_render_interface(nullptr);
}

TEST_F(Render, ClippingOpacityAndImages) {
    SoftwareRenderer renderer(200, 100);
    renderer.clear({0, 0, 0, 255});
    // A 2x2 opaque red RGBA image: 4 pixels × 4 bytes.
    Image red;
    red.width = red.height = 2;
    red.pixels = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Registered under the path the img src uses, so the renderer supplies it without touching the
    // filesystem.
    renderer.add_image("?/test/red", red);
    context->set_render_interface(&renderer);
    context->set_dimensions({200, 100});
    Document* d = make_document("#clip { width: 50px; height: 50px; overflow: hidden; }"
                                "#big { width: 100px; height: 100px; background-color: #00ff00; }"
                                "#faded { position: absolute; left: 100px; top: 0; width: 40px; height: 40px; opacity: "
                                "0.5; background-color: #ffffff; }"
                                "#pic { position: absolute; left: 150px; top: 0; width: 20px; height: 10px; }"
                                "#hidden { position: absolute; left: 150px; top: 50px; width: 20px; height: 20px; "
                                "background-color: #0000ff; visibility: hidden; }");
    d->set_inner_rml(
        R"(<div id="clip"><div id="big"/></div><div id="faded"/><img id="pic" src="?/test/red"/><div id="hidden"/><img id="natural" src="?/test/red"/>)");
    update();
    context->render();
    EXPECT_EQ(renderer.at(25, 25), (Colourb{0, 255, 0, 255}));
    // #big is 100 px wide, but the point at x 75 is past #clip's 50 px edge, so the black clear
    // colour shows.
    EXPECT_EQ(renderer.at(75, 25), (Colourb{0, 0, 0, 255})) << "clipped by the parent's overflow";
    // White at opacity 0.5 over black is 127.5, so 127 or 128 both pass.
    EXPECT_TRUE(near(renderer.at(120, 20), (Colourb{128, 128, 128, 255}), 1));
    EXPECT_EQ(renderer.at(160, 5), (Colourb{255, 0, 0, 255}));
    // #pic is only 10 px tall, so y 12 is below the stretched image.
    EXPECT_EQ(renderer.at(160, 12), (Colourb{0, 0, 0, 255}));
    // The #hidden box covers this point, but visibility: hidden keeps it from drawing.
    EXPECT_EQ(renderer.at(160, 60), (Colourb{0, 0, 0, 255}));
    // An image without a size of its own takes the texture's.
    EXPECT_FLOAT_EQ(d->get_element_by_id("natural")->box().content.x, 2.0f);
    EXPECT_FLOAT_EQ(d->get_element_by_id("natural")->box().content.y, 2.0f);
    // Releasing the texture by name lets the next use load it again.
    const int before = renderer.live_textures();
    context->release_texture("?/test/red");
    EXPECT_EQ(renderer.live_textures(), before - 1);
    context->set_render_interface(nullptr);
}

} // namespace
} // namespace uikit::test
