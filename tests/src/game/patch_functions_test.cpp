/*
 * Tests the functions that patched game code calls, each run like a guest routine: it gets the
 * base of the emulated memory and a register context, takes arguments from r4..r7 (a0..a3) or
 * f12/f14, and answers in r2 (and r3), in f0 or in words of guest memory. PatchFunctions gives
 * each test fresh guest memory and a fresh context; PatchWindow adds the SDL video subsystem and a
 * hidden window handed to the UI host, so window-dependent queries have something to measure. Most
 * tests first set a global store (settings, renderer capabilities, graphics config, debug
 * requests, overlays), then call the query and check that it reflects that store at call time. The
 * last test checks which functions the base export table lists by name.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "input_fixture.h"
#include "morvex/base_exports.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"
#include "morvexui/ui_host.h"
#include "pellnor/debug_requests.h"
#include "pellnor/input_reads.h"
#include "pellnor/patch_functions.h"
#include "pellnor/renderer_capabilities.h"
#include "pellnor/settings_store.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/timers.h"

namespace morvex::test {
namespace {

// Where the functions under test write their results.
constexpr uint32_t out_x = 0x80400000u;
// Four bytes after out_x, so a pair of 32-bit results lands in two adjacent words.
constexpr uint32_t out_y = 0x80400004u;

class PatchFunctions : public ::testing::Test {
protected:
    // Calls with a0..a3 as given (each word sign-extended as the register
    // record holds it) and garbage left in the result registers.
    void call(morvex_func_t* function, std::vector<uint32_t> words = {}) {
        // a0..a3 are r4..r7 in the context; a shorter words vector leaves the remaining registers
        // as they were.
        uint64_t* registers[4] = {&ctx->r4, &ctx->r5, &ctx->r6, &ctx->r7};
        // Each word is widened as a 32-bit value sits in a 64-bit register: out_x 0x80400000
        // becomes 0xFFFFFFFF80400000.
        for (size_t i = 0; i < words.size(); i++) *registers[i] = sext32(words[i]);
        // Result registers are preloaded with nonzero bits, so an expected 0 cannot pass through a
        // stale zero and a function that writes nothing is caught.
        ctx->r2 = 0xDEADBEEFDEADBEEFull;
        ctx->f0.u64 = 0xFFFFFFFFFFFFFFFFull;
        function(rdram.base(), ctx.get());
    }
    // Floats go in through f12 and f14 and come back in f0, read as single precision.
    float call_float(morvex_func_t* function, float f12 = 0.0f, float f14 = 0.0f) {
        ctx->f12.fl = f12;
        ctx->f14.fl = f14;
        call(function);
        return ctx->f0.fl;
    }
    float word_float(uint32_t address) const {
        const uint32_t bits = rdram.u32(address);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    Rdram rdram;
    // Each test owns its own guest memory and context, so no register or memory state carries
    // between tests.
    std::unique_ptr<morvex_context> ctx = make_context();
};

// Each case sets the store and calls at once, so a query that cached an earlier value would fail
// the next case; r2 is compared in full, so the answer must be exactly 0 or 1 with the preloaded
// upper bits cleared.
TEST_F(PatchFunctions, SettingQueriesReadTheStoreAtEachCall) {
    struct Case {
        const char* name;
        std::function<void()> set;
        morvex_func_t* function;
        uint64_t v0;
    };
    using namespace pellnor;
    const Case cases[] = {
        {"targeting Switch", [] { set_targeting_mode(TargetingMode::Switch); }, morvex_get_targeting_mode, 0},
        {"targeting Hold", [] { set_targeting_mode(TargetingMode::Hold); }, morvex_get_targeting_mode, 1},
        {"beeps on", [] { set_low_health_beeps_enabled(true); }, morvex_get_low_health_beeps_enabled, 1},
        {"beeps off", [] { set_low_health_beeps_enabled(false); }, morvex_get_low_health_beeps_enabled, 0},
        {"film grain On", [] { set_film_grain_mode(FilmGrainMode::On); }, morvex_get_film_grain_enabled, 1},
        {"film grain Off", [] { set_film_grain_mode(FilmGrainMode::Off); }, morvex_get_film_grain_enabled, 0},
        {"invert y On", [] { set_invert_y_axis_mode(AimInvertMode::On); }, morvex_get_invert_y_axis_mode, 1},
        {"invert y Off", [] { set_invert_y_axis_mode(AimInvertMode::Off); }, morvex_get_invert_y_axis_mode, 0},
        {"radio box Expand", [] { set_radio_comm_box_mode(RadioBoxMode::Expand); }, morvex_get_radio_comm_box_mode, 1},
        {"radio box Original", [] { set_radio_comm_box_mode(RadioBoxMode::Original); }, morvex_get_radio_comm_box_mode,
         0},
        {"high-precision framebuffers",
         [] {
             // Only the recorded capabilities differ between this case and the next; the query
             // follows whichever record was made last.
             renderer::record_device_capabilities({0, false, true});
         },
         morvex_high_precision_fb_enabled, 1},
        {"no high-precision framebuffers",
         [] {
             renderer::record_device_capabilities({3, true, false});
         },
         morvex_high_precision_fb_enabled, 0},
    };
    for (const Case& c : cases) {
        c.set();
        call(c.function);
        EXPECT_EQ(ctx->r2, c.v0) << c.name;
    }
}

TEST_F(PatchFunctions, VolumesAreFractionsClampedToTheirRange) {
    struct Case {
        int percent;
        float fraction;
    };
    // The percent is divided by 100 and clamped to [0, 1]: 250 gives 1.0, -20 gives 0.0, 50 gives
    // 0.5; these are exact floats, so EXPECT_EQ holds.
    const Case cases[] = {{100, 1.0f}, {50, 0.5f}, {0, 0.0f}, {250, 1.0f}, {-20, 0.0f}};
    for (const Case& c : cases) {
        pellnor::set_bgm_volume(c.percent);
        pellnor::set_sfx_volume(c.percent);
        pellnor::set_voice_volume(c.percent);
        EXPECT_EQ(call_float(morvex_get_bgm_volume), c.fraction) << c.percent;
        EXPECT_EQ(call_float(morvex_get_sfx_volume), c.fraction) << c.percent;
        EXPECT_EQ(call_float(morvex_get_voice_volume), c.fraction) << c.percent;
    }
}

TEST_F(PatchFunctions, InvertedAxisQueriesLeaveRegistersAndMemoryAlone) {
    // Sixteen distinct words around both output addresses, so a write through a0 or a1 anywhere
    // nearby would show.
    for (uint32_t i = 0; i < 64; i += 4) rdram.set_u32(out_x + i, 0x11111111u * (i + 1));
    for (morvex_func_t* function : {morvex_get_inverted_axes, morvex_get_analog_inverted_axes}) {
        ctx->r4 = sext32(out_x);
        ctx->r5 = sext32(out_y);
        ctx->r2 = 0x1234;
        ctx->f0.fl = 7.0f;
        // The whole context is snapshotted and compared byte for byte, so a write to any register,
        // float or integer, fails the check.
        const morvex_context before = *ctx;
        function(rdram.base(), ctx.get());
        EXPECT_EQ(std::memcmp(&before, ctx.get(), sizeof(before)), 0);
        for (uint32_t i = 0; i < 64; i += 4) EXPECT_EQ(rdram.u32(out_x + i), 0x11111111u * (i + 1));
    }
}

TEST_F(PatchFunctions, TargetFramerateAsksForTheGamesOwnRate) {
    tessavarine::renderer::GraphicsConfig config;
    config.rr_option = tessavarine::renderer::RefreshRate::Original;
    tessavarine::renderer::set_graphics_config(config);
    struct Case {
        uint32_t vis_per_frame;
        uint64_t v0;
    };
    // 60 / a0 with a0's low 32 bits as a signed number; 0 asks for 0.
    const Case cases[] = {{1, 60}, {2, 30}, {3, 20}, {0, 0}, {0xFFFFFFFEu, sext32(static_cast<uint32_t>(-30))}};
    // 0xFFFFFFFE reads as -2, so 60 / -2 = -30, which r2 holds sign-extended.
    for (const Case& c : cases) {
        call(morvex_get_target_framerate, {c.vis_per_frame});
        EXPECT_EQ(ctx->r2, c.v0) << c.vis_per_frame;
    }
    // With Manual the chosen value wins over a0: asking for 2 VIs per frame still gives 144.
    config.rr_option = tessavarine::renderer::RefreshRate::Manual;
    config.rr_manual_value = 144;
    tessavarine::renderer::set_graphics_config(config);
    call(morvex_get_target_framerate, {2});
    EXPECT_EQ(ctx->r2, 144u);
}

// A window the UI knows of, under the test's X server.
class PatchWindow : public PatchFunctions {
protected:
    void SetUp() override {
        // Video must be up before SDL_CreateWindow; the host's getter reads test_window at each
        // call, so cases can swap the window without registering the host again.
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        morvexui::UiHost host;
        host.get_window = [] { return test_window; };
        morvexui::set_ui_host(host);
    }
    void TearDown() override {
        // The window is destroyed before the video subsystem quits, and the host is reset so no
        // later test sees it.
        open(0, 0);
        morvexui::set_ui_host({});
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    // 0 by 0: no window.
    static void open(int width, int height) {
        // The previous window goes first, so each case starts from exactly one window or none;
        // only width decides, so a width of 0 leaves no window.
        if (test_window != nullptr) SDL_DestroyWindow(test_window);
        test_window =
            width == 0 ? nullptr : SDL_CreateWindow("patch functions", 0, 0, width, height, SDL_WINDOW_HIDDEN);
    }
    static void aspect_option(tessavarine::renderer::AspectRatio option) {
        tessavarine::renderer::GraphicsConfig config;
        config.ar_option = option;
        tessavarine::renderer::set_graphics_config(config);
    }

    // Static so the capture-less lambda in SetUp can read it.
    static inline SDL_Window* test_window = nullptr;
};

// The game's own ratio goes in f12. Expand returns the window's ratio only when it is wider:
// 1600x960 gives 1.667, but 600x600 gives 1.0, narrower than 4:3, so f12 comes back. Original and
// Manual return f12 unchanged.
TEST_F(PatchWindow, AspectRatioWidensToTheWindowOnlyWhenAskedAndNeverDividesByZero) {
    using tessavarine::renderer::AspectRatio;
    struct Case {
        AspectRatio option;
        int width, height;
        float expected;
    };
    const float game = 4.0f / 3.0f;
    const Case cases[] = {
        {AspectRatio::Expand, 1600, 960, 1600.0f / 960.0f},
        {AspectRatio::Expand, 600, 600, game},
        {AspectRatio::Original, 1600, 960, game},
        {AspectRatio::Manual, 1600, 960, game},
        // No window yet: no ratio to widen to, and no 0 / 0.
        {AspectRatio::Expand, 0, 0, game},
    };
    for (const Case& c : cases) {
        aspect_option(c.option);
        open(c.width, c.height);
        EXPECT_EQ(call_float(morvex_get_target_aspect_ratio, game), c.expected) << c.width << "x" << c.height;
    }
}

TEST_F(PatchWindow, WindowResolutionIsWrittenAsTwoWords) {
    open(1600, 960);
    // Width and height go to the two addresses in a0 and a1; with no window both words are written
    // as 0.
    call(morvex_get_window_resolution, {out_x, out_y});
    EXPECT_EQ(rdram.u32(out_x), 1600u);
    EXPECT_EQ(rdram.u32(out_y), 960u);
    open(0, 0);
    call(morvex_get_window_resolution, {out_x, out_y});
    EXPECT_EQ(rdram.u32(out_x), 0u);
    EXPECT_EQ(rdram.u32(out_y), 0u);
}

TEST_F(PatchFunctions, DebugRequestsAreDeliveredOnce) {
    // Nothing asked for yet: the patch code sees the empty values.
    call(morvex_get_pending_warp);
    // The empty warp answer is 0xFFFF with the upper bits of r2 cleared despite the preloaded
    // garbage.
    EXPECT_EQ(ctx->r2, 0xFFFFu) << "zero-extended";
    call(morvex_get_pending_set_time);
    EXPECT_EQ(ctx->r2, 0x0000FFFFu);

    struct Warp {
        int entrance;
        uint64_t v0;
    };
    // Each request is handed out once: the second call sees the empty value again; -1 gives its
    // own answer, distinct from the empty one.
    for (const Warp& w : {Warp{0, 0x0000}, Warp{17, 0x0010}, Warp{-1, 0x00F0}}) {
        pellnor::do_warp(0, 0, w.entrance);
        call(morvex_get_pending_warp);
        EXPECT_EQ(ctx->r2, w.v0) << w.entrance;
        call(morvex_get_pending_warp);
        EXPECT_EQ(ctx->r2, 0xFFFFu) << w.entrance;
    }
    // Outside the table nothing is asked for.
    testing::internal::CaptureStderr();
    // A nonzero first or second argument is refused with a message on stderr, and no warp becomes
    // pending.
    pellnor::do_warp(1, 0, 0);
    pellnor::do_warp(0, 5, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    call(morvex_get_pending_warp);
    EXPECT_EQ(ctx->r2, 0xFFFFu);

    pellnor::set_time(1, 12, 30);
    call(morvex_get_pending_set_time);
    // The day sits above bit 16, the hour and minute in the two low bytes: 1, 0x0C and 0x1E give
    // 0x00010C1E.
    EXPECT_EQ(ctx->r2, 0x00010C1Eu);
    call(morvex_get_pending_set_time);
    EXPECT_EQ(ctx->r2, 0x0000FFFFu);
    // Indistinguishable from no request.
    pellnor::set_time(0, 255, 255);
    call(morvex_get_pending_set_time);
    EXPECT_EQ(ctx->r2, 0x0000FFFFu);
}

// Exactly length bytes are copied from guest memory to stdout, with no terminator needed: 3 bytes
// of "abcd" print "abc", 0 prints nothing, and a range that leaves usable memory prints nothing
// and warns instead.
TEST_F(PatchFunctions, PutsWritesExactlyTheGivenBytesOfGuestMemory) {
    const uint8_t text[] = {'a', 'b', 'c', 'd'};
    rdram.write_bytes(out_x, text);
    struct Case {
        uint32_t address;
        uint32_t length;
        const char* out;
        bool warned;
    };
    const Case cases[] = {
        {out_x, 3, "abc", false},
        {out_x + 1, 2, "bc", false},
        {out_x, 0, "", false},
        // Past the end of the usable memory: a wild length is refused.
        {out_x, 0xFFFFFFF0u, "", true},
        {0x9FFFFFFEu, 4, "", true},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        call(morvex_puts, {c.address, c.length});
        // Flushes so buffered output reaches the capture before it is read.
        std::fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.length;
        EXPECT_EQ(testing::internal::GetCapturedStderr().find("reach outside RDRAM") != std::string::npos, c.warned);
    }
}

// The result must lie between two readings taken around the call, truncated to 32 bits, and r2
// must hold it sign-extended.
TEST_F(PatchFunctions, TimeIsMicrosecondsSinceStart) {
    const auto before = static_cast<uint32_t>(tessavarine::time_since_start().count() / 1000);
    call(morvex_time_us);
    const auto after = static_cast<uint32_t>(tessavarine::time_since_start().count() / 1000);
    EXPECT_GE(static_cast<uint32_t>(ctx->r2), before);
    EXPECT_LE(static_cast<uint32_t>(ctx->r2), after);
    EXPECT_EQ(ctx->r2, sext32(static_cast<uint32_t>(ctx->r2)));
}

TEST_F(PatchFunctions, MathsAndSdkReplacements) {
    // Results match the standard library: 0 to the -1 is +infinity, and a negative base with a
    // fractional exponent is NaN.
    EXPECT_EQ(call_float(morvex_powf, 2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(call_float(morvex_powf, 2.0f, 0.5f), std::sqrt(2.0f));
    EXPECT_EQ(call_float(morvex_powf, 0.0f, -1.0f), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(call_float(morvex_powf, -8.0f, 1.0f / 3.0f)));

    call(__osGetCause_morvex);
    EXPECT_EQ(ctx->r2, 0u);

    struct Shift {
        uint64_t value;
        uint64_t count;
        uint64_t result;
    };
    const Shift shifts[] = {
        {0x8000000000000000ull, 4, 0xF800000000000000ull},
        {0x7000000000000000ull, 4, 0x0700000000000000ull},
        {0x123456789ABCDEF0ull, 32, 0x0000000012345678ull},
        {0xFFFFFFFF00000000ull, 63, 0xFFFFFFFFFFFFFFFFull},
        // Only the count's low 6 bits count.
        {0x0000000000000100ull, 64 + 8, 0x0000000000000001ull},
        {0x0000000000000100ull, 0xFFFFFFFF00000000ull, 0x0000000000000100ull},
    };
    // The 64-bit value goes as high and low words in a0/a1, the count in a2/a3; the arithmetic
    // shift repeats the sign bit (0x8000... >> 4 gives 0xF800...), and the result comes back high
    // in r2, low in r3.
    for (const Shift& s : shifts) {
        call(__ll_rshift_morvex, {static_cast<uint32_t>(s.value >> 32), static_cast<uint32_t>(s.value),
                                  static_cast<uint32_t>(s.count >> 32), static_cast<uint32_t>(s.count)});
        // Only the count's low 6 bits are used: 72 & 63 = 8, so 0x100 becomes 1; the last count's
        // low word is 0, leaving the value unchanged.
        EXPECT_EQ(ctx->r2, sext32(static_cast<uint32_t>(s.result >> 32))) << std::hex << s.value << " " << s.count;
        EXPECT_EQ(ctx->r3, sext32(static_cast<uint32_t>(s.result))) << std::hex << s.value << " " << s.count;
    }
}

TEST_F(PatchFunctions, ExitAsksTheRuntimeToQuit) {
    // Expects that no earlier test in this process has asked the runtime to quit.
    EXPECT_FALSE(tessavarine::is_exited());
    call(morvex_exit);
    EXPECT_TRUE(tessavarine::is_exited());
}

// It only sets r2 to 77, so lookups can be checked against its address.
void mark(uint8_t*, morvex_context* ctx) { ctx->r2 = 77; }

TEST_F(PatchFunctions, LoadOverlaysRegistersTheRomRangeAtTheRamAddress) {
    FuncEntry functions[] = {{mark, 0, 0x10}};
    SectionTableEntry sections[] = {{0x2000, 0x80100000u, 0x10, functions, 1, nullptr, 0, 1}};
    int32_t rows[] = {0};
    overlays::register_overlays({sections, 1, 2}, {rows, 1});
    overlays::init_overlays();
    // Only the low 32 bits of each argument count.
    ctx->r6 = 0xABCD000000000010ull;
    call(morvex_load_overlays, {0x2000, 0x80500000u});
    ctx->r6 = 0x10;
    // After loading ROM 0x2000 at RAM 0x80500000, that address resolves to the section's function.
    EXPECT_EQ(get_function(static_cast<int32_t>(0x80500000u)), mark);
}

TEST(GameSettingExports, TheThirteenQueriesAreExportedUnderTheirNames) {
    // A name claimed before keeps its first function.
    overlays::register_base_export("morvex_get_bgm_volume", mark);
    pellnor::register_game_setting_exports();
    struct Export {
        const char* name;
        morvex_func_t* function;
    };
    const Export exports[] = {
        {"morvex_get_target_aspect_ratio", morvex_get_target_aspect_ratio},
        {"morvex_get_target_framerate", morvex_get_target_framerate},
        {"morvex_get_film_grain_enabled", morvex_get_film_grain_enabled},
        {"morvex_get_invert_y_axis_mode", morvex_get_invert_y_axis_mode},
        {"morvex_get_radio_comm_box_mode", morvex_get_radio_comm_box_mode},
        {"morvex_get_camera_inputs", morvex_get_camera_inputs},
        {"morvex_get_targeting_mode", morvex_get_targeting_mode},
        {"morvex_get_bgm_volume", mark},
        {"morvex_get_low_health_beeps_enabled", morvex_get_low_health_beeps_enabled},
        {"morvex_get_gyro_deltas", morvex_get_gyro_deltas},
        {"morvex_get_mouse_deltas", morvex_get_mouse_deltas},
        {"morvex_get_inverted_axes", morvex_get_inverted_axes},
        {"morvex_get_analog_inverted_axes", morvex_get_analog_inverted_axes},
    };
    for (const Export& e : exports) EXPECT_EQ(overlays::get_base_export(e.name), e.function) << e.name;
    // The rest are reached only by their patch addresses.
    for (const char* name : {"morvex_get_sfx_volume", "morvex_puts", "morvex_get_window_resolution"}) {
        EXPECT_EQ(overlays::get_base_export(name), nullptr) << name;
    }
}

} // namespace
} // namespace morvex::test
