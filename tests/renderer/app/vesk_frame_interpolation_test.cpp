// A triangle moving at 30 Hz shown at 60 Hz: F3DEX2 lists in RDRAM go through
// the real front end and frame services of an application on lavapipe, one
// game frame each, with the triangle's model matrix moved along x. Once the
// move is steady, each game frame gives two display frames: the first is drawn
// half-way between the two game frames, the second (in the interpolation
// target) where the game put the triangle; the frame state renders the game
// frame itself to RDRAM.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "../dl/vesk_microcode_table.h"
#include "application_fixture.h"
#include "sorvo_window/main_thread_tasks.h"
#include "vesk_app/vesk_framebuffer_frame_services.h"
#include "vesk_dl/vesk_interpreter.h"
#include "vesk_dl/vesk_state.h"
#include "vesk_framebuffers/vesk_framebuffer_layer.h"

namespace Vesk::test {
namespace {

constexpr uint32_t Framebuffer = 0x100000;
constexpr uint32_t List = 0x300000;
constexpr uint32_t Viewport = 0x301000;
constexpr uint32_t ProjectionMatrix = 0x301100;
constexpr uint32_t ModelMatrix = 0x301200;
constexpr uint32_t Vertices = 0x301300;
constexpr uint32_t MicrocodeBase = 0x400000;

// Model units per game frame; the projection maps 128 units to half the
// viewport, so a unit is 1.25 pixels across.
constexpr int32_t Step = 16;
constexpr float PixelsPerUnit = 160.0f / 128.0f;

// Where the triangle's vertices (0, 0), (32, 0) and (0, 32) land when the
// model matrix moves them by `x` units: columns [left, right), rows [top,
// bottom) of the 320 x 240 image.
struct Bounds {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

Bounds expectedBounds(float x) {
    return {int32_t(160.0f + PixelsPerUnit * x), int32_t(160.0f + PixelsPerUnit * (x + 32.0f)), 90, 120};
}

class FrameInterpolationDrawing : public ApplicationTest {
protected:
    void SetUp() override {
        ApplicationTest::SetUp();
        ApplicationConfiguration config = testConfiguration();
        config.microcodeTextSegments = microcode.text;
        config.microcodeDataSegments = microcode.data;
        makeApplication(config);
        app->setFrameServices(std::make_unique<FramebufferFrameServices>());
        ASSERT_EQ(setupAt60Hz(), Application::SetupResult::Success);
        const VI vi = ntscVI(Framebuffer);
        *core.VI_STATUS_REG = vi.status;
        *core.VI_ORIGIN_REG = vi.origin;
        *core.VI_WIDTH_REG = vi.width;
        *core.VI_H_START_REG = vi.hStart;
        *core.VI_V_START_REG = vi.vStart;
        *core.VI_X_SCALE_REG = vi.xScale;
        *core.VI_Y_SCALE_REG = vi.yScale;
        putViewport();
        putMatrix(ProjectionMatrix, 1.0f / 128.0f, 0.0f);
        const int16_t corners[3][2] = {{0, 0}, {32, 0}, {0, 32}};
        for (uint32_t v = 0; v < 3; v++) putVertex(Vertices + 16 * v, corners[v][0], corners[v][1]);
        putList();
    }

    // A byte of the big-endian image, in RDRAM's host word order.
    void putByte(uint32_t address, uint8_t value) { rdram[address ^ 3] = value; }

    // Scale 160 x 120 around the image's centre (quarter pixels), depth 511.
    void putViewport() {
        const uint16_t fields[8] = {640, 480, 511, 0, 640, 480, 511, 0};
        for (uint32_t k = 0; k < 8; k++) putHalf(Viewport + 2 * k, fields[k]);
    }

    // The N64's fixed-point matrix: a diagonal of `scale` (1 in the last row)
    // moved by `x` along x; integer halves first, then fraction halves.
    void putMatrix(uint32_t address, float scale, float x) {
        hlsl::float4x4 m = hlsl::float4x4::identity();
        for (int d = 0; d < 3; d++) m[d][d] = scale;
        m[3][0] = x;
        for (int r = 0; r < 4; r++) {
            for (int c = 0; c < 4; c++) {
                const int32_t fixed = int32_t(m[r][c] * 65536.0f);
                putHalf(address + 2 * (4 * r + c), uint16_t(uint32_t(fixed) >> 16));
                putHalf(address + 32 + 2 * (4 * r + c), uint16_t(fixed & 0xFFFF));
            }
        }
    }

    // A white vertex at (x, y, 0).
    void putVertex(uint32_t address, int16_t x, int16_t y) {
        putHalf(address, uint16_t(x));
        putHalf(address + 2, uint16_t(y));
        putHalf(address + 4, 0);
        for (uint32_t k = 12; k < 16; k++) putByte(address + k, 255);
    }

    // A black fill of the 16-bit image, then the triangle in one cycle with
    // the shade colour, no depth, no dither.
    void putList() {
        // One command (two words) a line.
        // clang-format off
        const uint32_t words[] = {
            0xFF000000 | 2u << 19 | (320 - 1), Framebuffer,
            0xED000000, (320u * 4) << 12 | 240u * 4,
            0xEF000000 | 3u << 20 | 3u << 6, 0,
            0xF7000000, 0x00010001,
            0xF6000000 | 319u << 14 | 239u << 2, 0,
            0xEF000000 | 3u << 6, 0,
            // (0 - 0) * 0 + SHADE for colour and alpha, both cycles.
            0xFCFFFFFF, 0xFFFE793C,
            // Geometry mode: shade, smooth; no culling.
            0xD9000000, 0x00200004,
            0xDC080008, Viewport,
            // Projection, then model view: load, no push.
            0xDA380007, ProjectionMatrix,
            0xDA380003, ModelMatrix,
            // Vertices 0 to 2, one triangle of them.
            0x01003006, Vertices,
            0x05000204, 0,
            0xE9000000, 0,
            0xDF000000, 0,
        };
        // clang-format on
        std::memcpy(rdram.data() + List, words, sizeof(words));
    }

    // Game frame n with the triangle moved by n steps, run as the host runs an
    // F3DEX2 task, then the VI tick that shows it; waits until the present
    // thread has presented `presents` frames in all.
    void runGameFrame(uint32_t n, uint64_t presents) {
        putMatrix(ModelMatrix, 1.0f, float(Step * int32_t(n)));
        app->interpreter->loadUCodeGBI(microcode.textAddress(GBIUCode::F3DEX2), microcode.dataAddress(), true);
        app->state->setRefreshRate(30);
        app->processDisplayLists(rdram.data(), List, 0, true);
        app->workloadQueue->waitForWorkloadId(app->state->workloadCounter);
        app->updateScreen();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (app->presentQueue->swapChainPresents.load() < presents && std::chrono::steady_clock::now() < deadline) {
            sorvo::MainThreadTasks::instance().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(app->presentQueue->swapChainPresents.load(), presents) << "game frame " << n;
    }

    QueueFramebuffers& queueFramebuffers() {
        return *dynamic_cast<FramebufferFrameServices*>(app->frameServices.get())->layer()->queue;
    }

    // The bounds of the lit pixels of an image `width` pixels across (a
    // target's first 320 x 240), given whether a pixel is lit.
    template <typename Lit>
    static Bounds litBounds(Lit lit) {
        Bounds b{320, 0, 240, 0};
        for (int32_t y = 0; y < 240; y++) {
            for (int32_t x = 0; x < 320; x++) {
                if (!lit(x, y)) continue;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x + 1);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y + 1);
            }
        }
        return b;
    }

    static Bounds targetBounds(const std::vector<uint32_t>& pixels, uint32_t width) {
        return litBounds([&](int32_t x, int32_t y) { return (pixels[size_t(y) * width + x] & 0xFF00) > 0x8000; });
    }

    // Edges may land a pixel either way of the exact position.
    static void expectBounds(const Bounds& got, const Bounds& want, const char* what) {
        EXPECT_NEAR(got.left, want.left, 1) << what;
        EXPECT_NEAR(got.right, want.right, 1) << what;
        EXPECT_NEAR(got.top, want.top, 1) << what;
        EXPECT_NEAR(got.bottom, want.bottom, 1) << what;
    }

    MicrocodeTable microcode{rdram.data(), MicrocodeBase};
};

TEST_F(FrameInterpolationDrawing, TheFrameBetweenTwoGameFramesDrawsTheTriangleHalfWay) {
    // The first game frame is shown on its own; from then on the framebuffer
    // is displayed and every game frame gives two display frames. The move is
    // interpolated once it was seen twice (game frame 2).
    runGameFrame(0, 1);
    runGameFrame(1, 3);
    runGameFrame(2, 5);
    app->workloadQueue->waitForIdle();

    QueueFramebuffers& queue = queueFramebuffers();
    RenderTarget* target = queue.targets.get(RenderTargetKey(Framebuffer, 320, 2, FramebufferType::Color), true);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(queue.interpolationTargets.size(), 1u);
    const std::vector<uint32_t> halfway = targetPixels(*target);
    const std::vector<uint32_t> last = targetPixels(*queue.interpolationTargets[0]);
    expectBounds(targetBounds(halfway, target->width), expectedBounds(1.5f * Step), "half-way frame");
    expectBounds(targetBounds(last, queue.interpolationTargets[0]->width), expectedBounds(2.0f * Step),
                 "frame at the game frame");

    // RDRAM holds the game frame as the game drew it.
    const Bounds inRDRAM =
        litBounds([&](int32_t x, int32_t y) { return ((halfAt(Framebuffer + 2 * (y * 320 + x)) >> 6) & 31) > 16; });
    expectBounds(inRDRAM, expectedBounds(2.0f * Step), "RDRAM");
}

} // namespace
} // namespace Vesk::test
