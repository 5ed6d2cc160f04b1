// The first pixels of a game frame: a raw RDP list in RDRAM (a fill, then two
// textured triangles making a square) goes through the real front end, the
// texture cache and the framebuffer layer of an application on lavapipe. The
// workload thread draws it into the framebuffer's target at 1x, 2x and 4x,
// every target pixel as expected, and the frame state renders it to RDRAM at
// 1x.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "application_fixture.h"
#include "vesk_app/vesk_framebuffer_frame_services.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_textures/vesk_texture_cache.h"
#include "vesk_framebuffers/vesk_framebuffer_layer.h"

namespace Vesk::test {
namespace {

using namespace sorvo;

constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t Texture = 0x200000;
constexpr uint32_t List = 0x300000;
constexpr uint16_t FillColor = 0x07C1;
// The square: N64 pixels [40, 56) x [30, 46), one texel per pixel.
constexpr uint32_t X0 = 40, Y0 = 30, Size = 16;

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

    std::vector<uint32_t> words;
};

class FrameDrawing : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        for (uint32_t t = 0; t < Size; t++) {
            for (uint32_t s = 0; s < Size; s++) putHalf(Texture + 2 * (t * Size + s), texel(s, t));
        }
        RDPList list;
        list.command(0x3F000000 | 2u << 19 | (320 - 1), Framebuffer);
        list.command(0x2D000000, 320u << 14 | 240u << 2);
        // Fill cycle, dither off; the whole image.
        list.command(0x2F000000 | 3u << 20 | 3u << 6, 0);
        list.command(0x37000000, uint32_t(FillColor) << 16 | FillColor);
        list.command(0x36000000 | 319u << 14 | 239u << 2, 0);
        // The texture into TMEM through tile 7, sampled through tile 0.
        list.command(0x3D000000 | 2u << 19 | (Size - 1), Texture);
        list.command(0x35000000 | 2u << 19 | 4u << 9, 7u << 24);
        list.command(0x34000000, 7u << 24 | (Size - 1) << 14 | (Size - 1) << 2);
        list.command(0x35000000 | 2u << 19 | 4u << 9, 4u << 14 | 4u << 4);
        list.command(0x32000000, (Size - 1) << 14 | (Size - 1) << 2);
        // One cycle, point sampled, no blending; the colour is the texel.
        list.command(0x2F000000 | 3u << 6, 0);
        // Both cycles (0, 0, 0, TEXEL0): the texture triangles carry no shade.
        list.command(0x3CFFFFFF, 0xFFFCF279);
        // The square's upper-left and lower-right halves.
        list.textureTriangle(X0, Y0, Y0, Y0 + Size, X0 + Size, 0.0f, 0.0f);
        list.textureTriangle(X0 + Size, Y0, Y0 + Size, Y0 + Size, X0, 32.0f * Size, 0.0f);
        list.command(0x29000000, 0);
        listEnd = List + uint32_t(list.words.size() * 4);
        for (size_t i = 0; i < list.words.size(); i++) std::memcpy(rdram.data() + List + 4 * i, &list.words[i], 4);
    }

    // The colour an N64 pixel should hold.
    static uint16_t expected(uint32_t x, uint32_t y) {
        const bool inside = x >= X0 && x < X0 + Size && y >= Y0 && y < Y0 + Size;
        return inside ? texel(x - X0, y - Y0) : FillColor;
    }

    // Runs the list as the RDP would and waits until the workload thread drew it.
    void drawFrame() {
        app->processDisplayLists(rdram.data(), List, listEnd, false);
        app->workloadQueue->waitForWorkloadId(app->state->workloadCounter);
        app->workloadQueue->waitForIdle();
    }

    // The framebuffer's target on the workload thread's side.
    RenderTarget& framebufferTarget() {
        auto* services = dynamic_cast<FramebufferFrameServices*>(app->frameServices.get());
        return *services->layer()->queue->targets.get(RenderTargetKey(Framebuffer, 320, 2, FramebufferType::Color),
                                                      true);
    }

    uint32_t listEnd = 0;
};

TEST_F(FrameDrawing, AFillAndTwoTexturedTrianglesAt1x2xAnd4x) {
    makeApplication();
    app->setFrameServices(std::make_unique<FramebufferFrameServices>());
    app->userConfig.resolution = UserConfiguration::Resolution::Manual;
    app->userConfig.resolutionMultiplier = 1.0;
    ASSERT_EQ(setupApplication(), Application::SetupResult::Success);

    for (const uint32_t scale : {1u, 2u, 4u}) {
        SCOPED_TRACE(scale);
        app->userConfig.resolutionMultiplier = double(scale);
        app->updateUserConfig(true);
        drawFrame();
        RenderTarget& target = framebufferTarget();
        const uint32_t width = target.width, height = target.height;
        const std::vector<uint32_t> pixels = targetPixels(target);
        ASSERT_GE(width, 320 * scale);
        ASSERT_GE(height, 240 * scale);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < 240 * scale; y++) {
            for (uint32_t x = 0; x < 320 * scale; x++) {
                const uint32_t want = rgb8(expected(x / scale, y / scale));
                const uint32_t got = pixels[size_t(y) * width + x];
                if (got != want && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << got << " instead of " << want;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }

    // The frame state rendered the same frame to RDRAM at 1x.
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < 240; y++) {
        for (uint32_t x = 0; x < 320; x++) {
            const uint16_t got = halfAt(Framebuffer + 2 * (y * 320 + x));
            if (got != expected(x, y) && wrong++ < 5) {
                ADD_FAILURE() << "RDRAM pixel " << x << ", " << y << ": " << std::hex << got << " instead of "
                              << expected(x, y);
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
} // namespace Vesk::test
