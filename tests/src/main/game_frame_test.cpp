// The whole road of a game frame: a synthetic game started through the
// runtime on the program's own callbacks builds a display list in RDRAM each
// frame and submits it with osSpTaskStart; the Gfx Thread hands it to the real
// renderer context, whose renderer draws it on lavapipe and presents it in
// the window. The window's pixels, read back from an X server of the test's
// own (another test's window would cover it on a shared one), and the frame
// written back to RDRAM must show the expected picture.
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "game_frame_picture.h"
#include "morvex_abi/guest_memory.h"
#include "morvex_test/private_x_server.h"
#include "morvex_test/temp_folder.h"
#include "morvex_test/vi_modes.h"
#include "pellnor/debug_harness.h"
#include "pellnor_test/renderer_probe.h"
#include "pellnor_test/synthetic_program.h"
#include "tessavarine/events.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"
#include "vesk_app/vesk_application.h"
#include "vesk_app/vesk_present_ring.h"
#include "vesk_app/vesk_shared_queue_resources.h"

namespace pellnor {
namespace {

namespace fs = std::filesystem;
using test::Family;

constexpr uint32_t kseg0 = 0x80000000u;
// The game's records (physical).
constexpr uint32_t task_record = 0x320000;
constexpr uint32_t gfx_queue = 0x320100;
constexpr uint32_t vi_queue = 0x320120;
constexpr uint32_t gfx_messages = 0x320140;
constexpr uint32_t vi_messages = 0x320180;
constexpr uint32_t received = 0x3201C0;
constexpr uint32_t vi_mode = 0x320200;
// Two colour images, drawn and shown in turn.
constexpr uint32_t frame_bytes = test::frame_width * test::frame_height * 2;
constexpr uint32_t frame_addresses[2] = {test::frame_address, test::frame_address + 0x40000};

// What the child process is asked to do; set before the runtime starts.
struct FrameRun {
    Family family = Family::F3D;
    fs::path folder;
    bool measure_rate = false;
};
FrameRun run;
void write_vi_mode(uint8_t* rdram) {
    const auto& words = morvex::test::ntsc_320x240_vi_mode;
    for (uint32_t i = 0; i < words.size(); i++) morvex::write_u32(rdram, kseg0 + vi_mode + 4 * i, words[i]);
}

void write_task(uint8_t* rdram, const test::FrameTask& task) {
    for (uint32_t offset = 0; offset < 64; offset += 4) morvex::write_u32(rdram, kseg0 + task_record + offset, 0);
    morvex::write_u32(rdram, kseg0 + task_record + 0x00, 1); // graphics task
    morvex::write_u32(rdram, kseg0 + task_record + 0x10, kseg0 + task.ucode);
    morvex::write_u32(rdram, kseg0 + task_record + 0x18, kseg0 + task.ucode_data);
    morvex::write_u32(rdram, kseg0 + task_record + 0x30, kseg0 + task.list);
    morvex::write_u32(rdram, kseg0 + task_record + 0x34, task.list_size);
}

// The game has no idle thread to hand over to, so its one thread waits the
// way the idle loop does: for the next external message.
void receive(uint8_t* rdram, uint32_t queue) {
    while (osRecvMesg(rdram, kseg0 + queue, kseg0 + received, 0) != 0) yield_self(rdram);
}

int32_t sign_extended(uint32_t address) { return int32_t(address); }

// One frame as a game draws it: the list for the framebuffer not shown,
// osSpTaskStart, the DP completion, the swap, then the next retrace.
class FrameLoop {
public:
    FrameLoop(uint8_t* rdram, morvex_context* ctx) : rdram(rdram), ctx(ctx) {}

    void frame() {
        write_task(rdram, test::write_frame(rdram, run.family, frame_addresses[next]));
        ctx->r4 = uint64_t(int64_t(sign_extended(kseg0 + task_record)));
        osSpTaskLoad_morvex(rdram, ctx);
        ctx->r4 = uint64_t(int64_t(sign_extended(kseg0 + task_record)));
        osSpTaskStartGo_morvex(rdram, ctx);
        receive(rdram, gfx_queue);
        osViSwapBuffer(rdram, kseg0 + frame_addresses[next]);
        shown = frame_addresses[next];
        next ^= 1;
        receive(rdram, vi_queue);
    }
    uint32_t shown_frame() const { return shown; }

private:
    uint8_t* rdram;
    morvex_context* ctx;
    uint32_t next = 0;
    uint32_t shown = 0;
};

struct Comparison {
    uint32_t compared = 0;
    uint32_t wrong = 0;
    std::string first_wrong;
};

void note_wrong(Comparison& result, uint32_t x, uint32_t y, const std::string& what) {
    if (result.wrong++ == 0) result.first_wrong = "pixel " + std::to_string(x) + ", " + std::to_string(y) + ": " + what;
}

// The window's image: the picture scaled to fit, its extent found as the
// pixels that are not black (the picture's background is not). Each compared
// pixel is read at the middle of its area.
Comparison compare_window(const fs::path& png) {
    Comparison result;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(png.c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) {
        result.wrong = 1;
        result.first_wrong = "no image in " + png.string();
        return result;
    }
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            const stbi_uc* p = pixels + (size_t(y) * width + x) * 3;
            if (p[0] == 0 && p[1] == 0 && p[2] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left) {
        stbi_image_free(pixels);
        result.wrong = 1;
        result.first_wrong = "the window is black";
        return result;
    }
    // The picture keeps its aspect; its rows fade out into the border, so
    // its width alone gives the scale.
    const double scale = double(right + 1 - left) / test::frame_width;
    top = bottom + 1 - int(test::frame_height * scale + 0.5);
    const test::ExpectedFrame expected = test::expected_frame();
    for (uint32_t y = 0; y < test::frame_height; y++) {
        for (uint32_t x = 0; x < test::frame_width; x++) {
            const size_t i = size_t(y) * test::frame_width + x;
            // The filter of a scale that is not whole reaches past a pixel.
            if (expected.depth[i] < 2) continue;
            result.compared++;
            const uint16_t want = expected.colours[i];
            const int wx = left + int((x + 0.5) * scale);
            const int wy = top + int((y + 0.5) * scale);
            const stbi_uc* got = pixels + (size_t(wy) * width + wx) * 3;
            const uint8_t wanted[3] = {test::red8(want), test::green8(want), test::blue8(want)};
            for (int c = 0; c < 3; c++) {
                // The presentation's filter works in floating point.
                if (std::abs(int(got[c]) - int(wanted[c])) > 2) {
                    char what[96];
                    std::snprintf(what, sizeof(what), "window has %d %d %d, expected %d %d %d", got[0], got[1],
                                  got[2], wanted[0], wanted[1], wanted[2]);
                    note_wrong(result, x, y, what);
                    break;
                }
            }
        }
    }
    stbi_image_free(pixels);
    return result;
}

// The colour image as RGBA16 words; the alpha bit holds coverage, so only the
// colour is compared.
Comparison compare_frame_words(const std::vector<uint16_t>& words) {
    Comparison result;
    const test::ExpectedFrame expected = test::expected_frame();
    for (uint32_t y = 0; y < test::frame_height; y++) {
        for (uint32_t x = 0; x < test::frame_width; x++) {
            const size_t i = size_t(y) * test::frame_width + x;
            if (expected.depth[i] < 1) continue;
            result.compared++;
            if ((words[i] & 0xFFFE) != (expected.colours[i] & 0xFFFE)) {
                char what[64];
                std::snprintf(what, sizeof(what), "RDRAM has %04X, expected %04X", words[i], expected.colours[i]);
                note_wrong(result, x, y, what);
            }
        }
    }
    return result;
}

std::vector<uint16_t> frame_words(uint8_t* rdram, uint32_t address) {
    std::vector<uint16_t> words(size_t(test::frame_width) * test::frame_height);
    for (size_t i = 0; i < words.size(); i++) words[i] = morvex::read_u16(rdram, kseg0 + address + uint32_t(2 * i));
    return words;
}

// Draws frames until the window shows the picture, then keeps that capture.
// The limit only turns a picture that never comes into a failure.
void draw_until_shown(FrameLoop& loop, const fs::path& png) {
    for (int round = 0; round < 100; round++) {
        for (int i = 0; i < 10; i++) loop.frame();
        if (quellmar::debug::capture_window(png.string()) && compare_window(png).wrong == 0) return;
    }
}

void set_resolution(tessavarine::renderer::Resolution resolution) {
    tessavarine::renderer::GraphicsConfig config = tessavarine::renderer::get_graphics_config();
    config.res_option = resolution;
    tessavarine::renderer::set_graphics_config(config);
}

// The synthetic game's boot function, on its game thread.
void frame_entry(uint8_t* rdram, morvex_context* ctx) {
    osCreateMesgQueue(rdram, kseg0 + gfx_queue, kseg0 + gfx_messages, 8);
    osCreateMesgQueue(rdram, kseg0 + vi_queue, kseg0 + vi_messages, 8);
    osSetEventMesg(rdram, 9, kseg0 + gfx_queue, 0xD0); // DP
    osViSetEvent(rdram, kseg0 + vi_queue, 0x1E, 1);
    write_vi_mode(rdram);
    osViSetMode(rdram, kseg0 + vi_mode);

    FrameLoop loop(rdram, ctx);
    draw_until_shown(loop, run.folder / "1x.png");
    const std::vector<uint16_t> words = frame_words(rdram, loop.shown_frame());
    std::ofstream(run.folder / "1x.rgba16", std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 2));

    set_resolution(tessavarine::renderer::Resolution::Original2x);
    Vesk::Application* app = test::probed_context()->application();
    const auto drawn_at_2x = [app] {
        std::lock_guard lock(app->sharedQueueResources->configurationMutex);
        return app->sharedQueueResources->resolutionScale.x == 2.0f;
    };
    for (int i = 0; i < 600 && !drawn_at_2x(); i++) loop.frame();
    if (!drawn_at_2x()) {
        std::fprintf(stderr, "[test] the renderer never drew at 2x\n");
        std::_Exit(5);
    }
    draw_until_shown(loop, run.folder / "2x.png");

    if (run.measure_rate) {
        const uint64_t presents = app->presentQueue->swapChainPresents.load();
        const uint64_t first_tick = test::vi_ticks();
        while (test::vi_ticks() - first_tick < 300) loop.frame();
        const uint64_t presented = app->presentQueue->swapChainPresents.load() - presents;
        std::ofstream(run.folder / "rate.txt") << presented * 60.0 / 300.0;
    }
    tessavarine::quit();
}

[[noreturn]] void run_frames(const FrameRun& asked) {
    run = asked;
    tessavarine::renderer::GraphicsConfig config;
    config.res_option = tessavarine::renderer::Resolution::Original;
    config.hr_option = tessavarine::renderer::HUDRatioMode::Original;
    config.ar_option = tessavarine::renderer::AspectRatio::Original;
    config.msaa_option = tessavarine::renderer::Antialiasing::None;
    config.rr_option = tessavarine::renderer::RefreshRate::Original;
    config.ds_option = 1;
    tessavarine::renderer::set_graphics_config(config);
    test::run_synthetic_program({.data_folder = asked.folder,
                                 .arguments = {"--autostart", "--mute"},
                                 .entry = frame_entry,
                                 .adjust = [](morvex::Configuration& c) {
                                     test::probe_renderer(c, {test::microcode_text_segments(),
                                                              test::microcode_data_segments()});
                                 }});
}

std::vector<uint16_t> read_words(const fs::path& path) {
    std::vector<uint16_t> words(size_t(test::frame_width) * test::frame_height);
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(words.data()), std::streamsize(words.size() * 2));
    return words;
}

struct FrameCase {
    Family family;
    bool measure_rate;
};

class GameFrame : public testing::TestWithParam<FrameCase> {};

TEST_P(GameFrame, ReachesTheWindowAndRdramAsDrawn) {
    static morvex::test::PrivateXServer x_server(1920, 1080);
    ASSERT_TRUE(x_server.start()) << "no X server of the test's own";
    morvex::test::TempFolder data;
    const FrameRun asked{GetParam().family, data.path(), GetParam().measure_rate};
    EXPECT_EXIT(run_frames(asked), testing::ExitedWithCode(0), "");
    if (GetParam().measure_rate) {
        std::string rate;
        std::ifstream(data / "rate.txt") >> rate;
        ASSERT_FALSE(rate.empty());
        std::printf("[test] frames presented per second over 300 VI ticks: %s\n", rate.c_str());
        RecordProperty("frames_presented_per_second", rate);
    }
    // About two thirds of the picture lies inside its shapes.
    for (const char* name : {"1x.png", "2x.png"}) {
        const Comparison window = compare_window(data / name);
        EXPECT_GT(window.compared, 40000u) << name;
        EXPECT_EQ(window.wrong, 0u) << name << ": " << window.first_wrong;
    }
    const Comparison written = compare_frame_words(read_words(data / "1x.rgba16"));
    EXPECT_EQ(written.wrong, 0u) << written.first_wrong;
}

INSTANTIATE_TEST_SUITE_P(Families, GameFrame,
                         testing::Values(FrameCase{Family::F3D, true}, FrameCase{Family::F3DEX2, false}),
                         [](const testing::TestParamInfo<FrameCase>& info) {
                             return info.param.family == Family::F3D ? "F3D" : "F3DEX2";
                         });

} // namespace
} // namespace pellnor
