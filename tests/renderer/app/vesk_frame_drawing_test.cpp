// The first pixels of a game frame: raw RDP lists in RDRAM go through the real
// front end, the texture cache and the framebuffer layer of an application on
// lavapipe. The workload thread draws them into the framebuffers' targets at
// 1x, 2x and 4x, every target pixel as expected, the frame state renders them
// to RDRAM at 1x, and the present thread shows them in the window: a fill with
// two textured triangles, and a framebuffer sampled by a later pair of the
// same frame (through a tile copy on the GPU, or written back to RDRAM first
// and loaded from there).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "application_fixture.h"
#include "vesk_app/vesk_framebuffer_frame_services.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_framebuffer_layer.h"

namespace Vesk::test {
namespace {

constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t Texture = 0x200000;
constexpr uint32_t List = 0x300000;
constexpr uint16_t FillColor = 0x07C1;
// The square: N64 pixels [40, 56) x [30, 46), one texel per pixel.
constexpr uint32_t X0 = 40, Y0 = 30, Size = 16;

// An RGBA16 colour per N64 pixel.
using Image = std::function<uint16_t(uint32_t x, uint32_t y)>;

// Opaque RGBA16 colour of texel (s, t): one colour per 2 x 2 block.
uint16_t texel(uint32_t s, uint32_t t) {
    const uint32_t block = (t / 2) * 8 + s / 2;
    const uint32_t r = (block * 7) & 31, g = (block * 13 + 5) & 31, b = (31 - block) & 31;
    return uint16_t(r << 11 | g << 6 | b << 1 | 1);
}

uint32_t expand(uint32_t c5) { return (c5 << 3) | (c5 >> 2); }

// The RGB of an RGBA16 colour in an 8-bit target (0xBBGGRR as read back).
uint32_t rgb8(uint16_t c) {
    return expand((c >> 11) & 31) | expand((c >> 6) & 31) << 8 | expand((c >> 1) & 31) << 16;
}

// The same in the window (0xRRGGBB).
uint32_t windowRGB(uint16_t c) {
    return expand((c >> 11) & 31) << 16 | expand((c >> 6) & 31) << 8 | expand((c >> 1) & 31);
}

class RDPList {
public:
    void command(uint32_t w0, uint32_t w1) { words.insert(words.end(), {w0, w1}); }
    // 16.16 values as the triangle coefficient blocks split them.
    static uint32_t fixed(float value) { return uint32_t(int32_t(value * 65536.0f)); }

    // A texture triangle whose major edge runs down x = edgeX from yh to yl
    // and whose third vertex is (xm, ym); s and t follow the pixel offset
    // from (X0, Y0) at 32 units per texel.
    void textureTriangle(float edgeX, float yh, float ym, float yl, float xm, float s0, float t0) {
        command(0x0A000000 | uint32_t(yl * 4), uint32_t(ym * 4) << 16 | uint32_t(yh * 4));
        command(fixed(xm), 0);
        command(fixed(edgeX), 0);
        command(fixed(xm), 0);
        // s, t, w, 0 and their x and edge steps: ds/dx = 32, dt/dy = 32.
        const uint32_t s = fixed(s0), t = fixed(t0), step = fixed(32.0f);
        command((s & 0xFFFF0000) | (t >> 16), 0);
        command((step & 0xFFFF0000), 0);
        command((s & 0xFFFF) << 16 | (t & 0xFFFF), 0);
        command((step & 0xFFFF) << 16, 0);
        command(step >> 16, 0);
        command(0, 0);
        command(step & 0xFFFF, 0);
        command(0, 0);
    }

    // Fill cycle, dither off; the rectangle [x0, x1] x [y0, y1], both ends
    // included.
    void fill(uint16_t color, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
        command(0x2F000000 | 3u << 20 | 3u << 6, 0);
        command(0x37000000, uint32_t(color) << 16 | color);
        command(0x36000000 | (x1 << 14) | (y1 << 2), (x0 << 14) | (y0 << 2));
    }

    // A 16-bit colour image of that width with the scissor over `height` rows.
    void colorImage(uint32_t address, uint32_t width, uint32_t height) {
        command(0x3F000000 | 2u << 19 | (width - 1), address);
        command(0x2D000000, width << 14 | height << 2);
    }

    // RGBA16 texels [s0, s0 + size) x [t0, t0 + size) of an image `width`
    // texels wide loaded into TMEM through tile 7 and sampled through tile 0,
    // with the tile's size at those texels; `masks` 4 wraps every 16 texels.
    void loadTexture(uint32_t address, uint32_t width, uint32_t s0, uint32_t t0, uint32_t size, uint32_t masks) {
        const uint32_t ul = (s0 << 14) | (t0 << 2);
        const uint32_t lr = ((s0 + size - 1) << 14) | ((t0 + size - 1) << 2);
        const uint32_t line = size * 2 / 8;
        command(0x3D000000 | 2u << 19 | (width - 1), address);
        command(0x35000000 | 2u << 19 | line << 9, 7u << 24);
        command(0x34000000 | ul, 7u << 24 | lr);
        command(0x35000000 | 2u << 19 | line << 9, masks << 14 | masks << 4);
        command(0x32000000 | ul, lr);
    }

    // One cycle, point sampled, no blending, no dither; both cycles
    // (0, 0, 0, TEXEL0): the colour is the texel (texture triangles carry no
    // shade).
    void texelColor() {
        command(0x2F000000 | 3u << 6, 0);
        command(0x3CFFFFFF, 0xFFFCF279);
    }

    // A texture rectangle [x0, x1) x [y0, y1) through tile 0 starting at
    // texel (s, t), one texel per pixel.
    void textureRectangle(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint32_t s, uint32_t t) {
        command(0x24000000 | (x1 << 14) | (y1 << 2), (x0 << 14) | (y0 << 2));
        command((s << 21) | (t << 5), (1u << 26) | (1u << 10));
    }

    std::vector<uint32_t> words;
};

class FrameDrawing : public ApplicationTest {
protected:
    // An application with the framebuffer layer, drawing at 1x.
    void startApplication() {
        makeApplication();
        app->setFrameServices(std::make_unique<FramebufferFrameServices>());
        app->userConfig.resolution = UserConfiguration::Resolution::Manual;
        app->userConfig.resolutionMultiplier = 1.0;
        // Screen updates present at once, one window pixel per N64 pixel.
        app->userConfig.filtering = UserConfiguration::Filtering::Nearest;
        app->enhancementConfig.presentation.mode = EnhancementConfiguration::Console;
        ASSERT_EQ(setupApplication(), Application::SetupResult::Success);
    }

    void setScale(uint32_t scale) {
        app->userConfig.resolutionMultiplier = double(scale);
        app->updateUserConfig(true);
    }

    // The list at List, ended by a full sync.
    void writeList(RDPList& list) {
        list.command(0x29000000, 0);
        listEnd = List + uint32_t(list.words.size() * 4);
        for (size_t i = 0; i < list.words.size(); i++) std::memcpy(rdram.data() + List + 4 * i, &list.words[i], 4);
    }

    // Runs the list as the RDP would and waits until the workload thread drew it.
    void drawFrame() {
        app->processDisplayLists(rdram.data(), List, listEnd, false);
        app->workloadQueue->waitForWorkloadId(app->state->workloadCounter);
        app->workloadQueue->waitForIdle();
    }

    // The target of the 16-bit framebuffer at `address` on the workload
    // thread's side.
    RenderTarget& framebufferTarget(uint32_t address, uint32_t fbWidth) {
        auto* services = dynamic_cast<FramebufferFrameServices*>(app->frameServices.get());
        return *services->layer()->queue->targets.get(RenderTargetKey(address, fbWidth, 2, FramebufferType::Color),
                                                      true);
    }

    // Every pixel of the framebuffer's target at `scale` is the image's.
    void expectTarget(uint32_t address, uint32_t fbWidth, uint32_t fbHeight, uint32_t scale, const Image& image) {
        RenderTarget& target = framebufferTarget(address, fbWidth);
        const uint32_t width = target.width, height = target.height;
        const std::vector<uint32_t> pixels = targetPixels(target);
        ASSERT_GE(width, fbWidth * scale);
        ASSERT_GE(height, fbHeight * scale);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < fbHeight * scale; y++) {
            for (uint32_t x = 0; x < fbWidth * scale; x++) {
                const uint32_t want = rgb8(image(x / scale, y / scale));
                const uint32_t got = pixels[size_t(y) * width + x];
                if (got != want && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    // Every pixel of the framebuffer in RDRAM is the image's.
    void expectRDRAM(uint32_t address, uint32_t fbWidth, uint32_t fbHeight, const Image& image) {
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < fbHeight; y++) {
            for (uint32_t x = 0; x < fbWidth; x++) {
                const uint16_t got = halfAt(address + 2 * (y * fbWidth + x));
                if (got != image(x, y) && wrong++ < 5) {
                    ADD_FAILURE() << "RDRAM pixel " << x << ", " << y << ": " << std::hex << got << " instead of "
                                  << image(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    // Screen updates of the VI showing the 320 x 240 framebuffer until the
    // window holds the image, centred in the 400 x 240 window; false when it
    // never does.
    bool showsInWindow(uint32_t framebuffer, const Image& image) {
        const VI vi = ntscVI(framebuffer);
        return showUntil(
            [&] {
                app->state->updateScreen(vi, true);
                app->presentQueue->waitForPresentId(app->state->presentCounter);
            },
            [&](const std::vector<uint32_t>& pixels, int width, int height) {
                if (width != 400 || height != 240) return false;
                for (uint32_t y = 0; y < 240; y++) {
                    for (uint32_t x = 0; x < 320; x++) {
                        if (pixels[size_t(y) * width + 40 + x] != windowRGB(image(x, y))) return false;
                    }
                }
                return true;
            });
    }

    uint32_t listEnd = 0;
};

TEST_F(FrameDrawing, AFillAndTwoTexturedTrianglesAt1x2xAnd4x) {
    for (uint32_t t = 0; t < Size; t++) {
        for (uint32_t s = 0; s < Size; s++) putHalf(Texture + 2 * (t * Size + s), texel(s, t));
    }
    RDPList list;
    list.colorImage(Framebuffer, 320, 240);
    list.fill(FillColor, 0, 0, 319, 239);
    list.loadTexture(Texture, Size, 0, 0, Size, 4);
    list.texelColor();
    // The square's upper-left and lower-right halves.
    list.textureTriangle(X0, Y0, Y0, Y0 + Size, X0 + Size, 0.0f, 0.0f);
    list.textureTriangle(X0 + Size, Y0, Y0 + Size, Y0 + Size, X0, 32.0f * Size, 0.0f);
    writeList(list);
    const Image square = [](uint32_t x, uint32_t y) {
        const bool inside = x >= X0 && x < X0 + Size && y >= Y0 && y < Y0 + Size;
        return inside ? texel(x - X0, y - Y0) : FillColor;
    };

    startApplication();
    for (const uint32_t scale : {1u, 2u, 4u}) {
        SCOPED_TRACE(scale);
        setScale(scale);
        drawFrame();
        expectTarget(Framebuffer, 320, 240, scale, square);
    }
    // The frame state rendered the same frame to RDRAM at 1x.
    expectRDRAM(Framebuffer, 320, 240, square);

    // The present thread shows the framebuffer's target (drawn at 4x) in the
    // window.
    EXPECT_TRUE(showsInWindow(Framebuffer, square));
}

// Without rendering to RDRAM the framebuffer in RDRAM keeps what the CPU put
// there while the GPU's holds the fill; the present thread shows the GPU's
// image, or the RDRAM one while the developer switch asks for it.
TEST_F(FrameDrawing, TheRDRAMSwitchShowsWhatTheCPUPutThere) {
    constexpr uint16_t Red = 0xF801;
    for (uint32_t i = 0; i < 320 * 240; i++) putHalf(Framebuffer + 2 * i, Red);
    RDPList list;
    list.colorImage(Framebuffer, 320, 240);
    list.fill(FillColor, 0, 0, 319, 239);
    writeList(list);

    startApplication();
    app->emulatorConfig.framebuffer.renderToRAM = false;
    app->updateEmulatorConfig();
    drawFrame();
    expectRDRAM(Framebuffer, 320, 240, [](uint32_t, uint32_t) { return Red; });
    for (const bool fromRDRAM : {false, true}) {
        SCOPED_TRACE(fromRDRAM ? "RDRAM" : "GPU");
        app->presentQueue->presentFromRDRAMSwitch.store(fromRDRAM);
        const uint16_t shown = fromRDRAM ? Red : FillColor;
        EXPECT_TRUE(showsInWindow(Framebuffer, [&](uint32_t, uint32_t) { return shown; }));
    }
}

// Double buffering: the game draws A, then B, and the VI showed B before. A
// screen update showing A shows A, or, with buffering skipped, B: a newer
// image the VI showed recently stands in.
TEST_F(FrameDrawing, SkippingBufferingShowsTheNewerImageTheVIShowedBefore) {
    constexpr uint32_t A = 0x100000, B = 0x180000;
    constexpr uint16_t Red = 0xF801, Blue = 0x003F;
    RDPList list;
    // Two fills each: a pair of a single call is no candidate for showing early.
    for (const auto& [address, color] : {std::pair{A, Red}, std::pair{B, Blue}}) {
        list.colorImage(address, 320, 240);
        list.fill(color, 0, 0, 319, 239);
        list.fill(color, 0, 0, 9, 9);
    }
    writeList(list);
    const auto solid = [](uint16_t color) { return [color](uint32_t, uint32_t) { return color; }; };

    startApplication();
    // B shown once, from RDRAM (nothing is drawn yet).
    ASSERT_TRUE(showsInWindow(B, solid(0)));
    drawFrame();
    for (const auto mode : {EnhancementConfiguration::Console, EnhancementConfiguration::SkipBuffering}) {
        SCOPED_TRACE(mode);
        app->enhancementConfig.presentation.mode = mode;
        app->updateEnhancementConfig();
        EXPECT_TRUE(showsInWindow(A, solid(mode == EnhancementConfiguration::Console ? Red : Blue)));
    }
}

// The developer switch (F4) turns the texture cache's replacements off for
// the frames drawn after it, and on again when flipped back.
TEST_F(FrameDrawing, TheTextureSwitchTurnsReplacementsOffAndOn) {
    RDPList list;
    list.colorImage(Framebuffer, 320, 240);
    list.fill(FillColor, 0, 0, 319, 239);
    writeList(list);
    startApplication();
    auto* services = dynamic_cast<FramebufferFrameServices*>(app->frameServices.get());
    bool switched = false;
    for (const bool flip : {false, true, true}) {
        SCOPED_TRACE(flip);
        if (flip) {
            app->processDeveloperShortcut(Application::DeveloperShortcut::TextureCacheFlag);
            switched = !switched;
        }
        drawFrame();
        TextureCacheTable table;
        services->layer()->textureCache->copyTable(table);
        EXPECT_EQ(table.replacementsEnabled, !switched);
    }
}

// Pair 0 fills framebuffer A (two colours); pair 1 fills B and draws a texture
// rectangle of A's pixels [8, 24) x [4, 20) at [20, 36) x [10, 26). With GPU
// copies the rectangle samples a tile copy of A's target (at the frame's
// scale); without, the frame state renders A to RDRAM before B's texture is
// read from there.
TEST_F(FrameDrawing, AFramebufferSampledByALaterPairOfTheFrame) {
    constexpr uint32_t A = 0x100000, B = 0x180000, Width = 64, Height = 32;
    constexpr uint16_t Red = 0xF801, Green = 0x07C1, Blue = 0x003F;
    RDPList list;
    list.colorImage(A, Width, Height);
    list.fill(Red, 0, 0, Width - 1, Height - 1);
    list.fill(Green, 8, 4, 23, 11);
    list.colorImage(B, Width, Height);
    list.fill(Blue, 0, 0, Width - 1, Height - 1);
    list.loadTexture(A, Width, 8, 4, 16, 0);
    list.texelColor();
    list.textureRectangle(20, 10, 36, 26, 8, 4);
    writeList(list);
    const Image imageA = [](uint32_t x, uint32_t y) { return x >= 8 && x < 24 && y >= 4 && y < 12 ? Green : Red; };
    const Image imageB = [&](uint32_t x, uint32_t y) {
        const bool inside = x >= 20 && x < 36 && y >= 10 && y < 26;
        return inside ? imageA(x - 20 + 8, y - 10 + 4) : Blue;
    };

    startApplication();
    for (const bool copyWithGPU : {true, false}) {
        SCOPED_TRACE(copyWithGPU ? "GPU copies" : "through RDRAM");
        app->emulatorConfig.framebuffer.copyWithGPU = copyWithGPU;
        app->updateEmulatorConfig();
        for (const uint32_t scale : {1u, 2u}) {
            SCOPED_TRACE(scale);
            std::fill(rdram.begin() + A, rdram.begin() + B + 2 * Width * Height, 0);
            setScale(scale);
            drawFrame();
            expectTarget(A, Width, Height, scale, imageA);
            expectTarget(B, Width, Height, scale, imageB);
            expectRDRAM(A, Width, Height, imageA);
            expectRDRAM(B, Width, Height, imageB);
        }
    }
}

} // namespace
} // namespace Vesk::test
