/*
 * Tests the kernel's frame driver against guest memory with its callees faked, so each fake
 * records its call text and can write into the frame's lists. `SetUp` selects framebuffer index 1,
 * so every list is read from that index's graphics buffer at `buffer_1`. The offsets used are 0x80
 * for the main list, 0x4080 for the 2D list, 0x6080 for list C and 0x8080 for the Turbo3D object
 * list. `commands()` and `objects()` read 8-byte display-list commands and 16-byte object entries
 * from a start address up to the current value of a cursor global. The tests cover the full frame,
 * the fog word, the partial clears, the post-render hooks, the 256-frame timing sums and an empty
 * frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "game_test/callee_fakes.h"
#include "game_test/guest_callbacks.h"
#include "game_test/guest_calls.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::callee_fakes;
using Commands = std::vector<std::pair<uint32_t, uint32_t>>;
using Objects = std::vector<std::vector<uint32_t>>;

// With index 1 selected, `gfx_buffer_current` must come out as this address.
constexpr uint32_t buffer_1 = 0x8006E078u; // the graphics buffer of framebuffer index 1

class FrameDriver : public testing::Test {
protected:
    void SetUp() override {
        // The fake registry and guest callbacks outlive a single test, so both are reset here
        // before memory is set up.
        callee_fakes().reset();
        test::reset_guest_callbacks();
        memory.set_u16(framebuffer_index.address, 1);
        memory.set_u32(framebuffers.address, 0x803B4FC0u);
        // Index 1's framebuffer; it appears whole in the first main-list command and, with its top
        // byte cleared (0x003DA7C0), as Turbo3D segment 1.
        memory.set_u32(framebuffers.address + 4, 0x803DA7C0u);
        memory.set_u32(zbuffer.address, 0x8013F0C0u);
        memory.set_u16(screen_width.address, 320);
        memory.set_u16(screen_height.address, 240);
        // Expected to come back both in the projection command (0x1234) and in
        // `turbo3d_global_state`.
        memory.set_u16(buffer_1 + gfx_buffer::perspective_norm.offset, 0x1234);
    }
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> words = {}) {
        return test::call_guest(memory.base(), ctx.get(), function, words);
    }
    // Each colour is three 16-bit words; the signed fog bounds are stored as their 16-bit two's
    // complement.
    void colours(std::array<uint16_t, 3> clear, std::array<uint16_t, 3> fog, int16_t fog_minimum, int16_t fog_maximum) {
        for (uint32_t i = 0; i < 3; i++) {
            memory.set_u16(clear_colour.address + 2 * i, clear[i]);
            memory.set_u16(fog_colour.address + 2 * i, fog[i]);
        }
        memory.set_u16(fog_min.address, static_cast<uint16_t>(fog_minimum));
        memory.set_u16(fog_max.address, static_cast<uint16_t>(fog_maximum));
    }
    // Returns an empty list when the cursor does not lie past `start`; the cursor is read once per
    // step, so it must not change while reading.
    Commands commands(uint32_t start, Global<uint32_t> cursor) {
        Commands out;
        for (uint32_t a = start; a < memory.u32(cursor.address); a += 8)
            out.emplace_back(memory.u32(a), memory.u32(a + 4));
        return out;
    }
    Objects objects(uint32_t start, Global<uint32_t> cursor) {
        Objects out;
        for (uint32_t a = start; a < memory.u32(cursor.address); a += 16)
            out.push_back({memory.u32(a), memory.u32(a + 4), memory.u32(a + 8), memory.u32(a + 12)});
        return out;
    }
    // The colour clear of a partial-clear frame starts after the depth clear.
    Commands clears() {
        call(setup_zbuffer_and_clear);
        return commands(start, main_list_cursor);
    }
    void open(uint32_t at) {
        start = at;
        // Start and cursor are set equal, so the list begins empty and holds only what the next
        // call writes.
        memory.set_u32(main_list_cursor.address, at);
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
    uint32_t start = 0;
};

TEST_F(FrameDriver, AFrameBuildsItsListsInTheBufferOfItsFramebuffer) {
    colours({255, 255, 255}, {0x1AB, 0x2CD, 0x3EF}, 900, 1000);
    memory.set_u32(frame_options.address, 0x2);
    // The object pass adds an object and a deferred one; the background pass a command.
    callee_fakes().on("update_all_game_objects", [&](uint8_t* r, morvex_context*) {
        for (auto [cursor, tag] : {std::pair{turbo3d_cursor, 0xAAu}, std::pair{deferred_cursor, 0xDDu}}) {
            const uint32_t at = read(r, cursor);
            for (uint32_t w = 0; w < 4; w++) write_u32(r, at + 4 * w, tag + w);
            write(r, cursor, at + 16);
        }
    });
    callee_fakes().on("bg_draw_all", [&](uint8_t* r, morvex_context*) {
        const uint32_t at = read(r, main_list_cursor);
        write_u32(r, at, 0xB6B6B6B6u);
        write_u32(r, at + 4, 0);
        write(r, main_list_cursor, at + 8);
    });
    call(render_frame);

    EXPECT_EQ(memory.u32(gfx_buffer_current.address), buffer_1);
    // The fog colour 0x1AB, 0x2CD, 0x3EF packs to 0xABCDEFFF, taking the low byte of each word and
    // 0xFF last. White clears to 0xFFFFFFFF. The fog word 0x0500FC00 comes from 900..1000 (see
    // `FogFactorAndOffset`).
    const Commands main = {{0xBC000406u, 0x803DA7C0u},
                           {0xBC000006u, 0},
                           {0x06000000u, 0x8004CA68u}, // segments, first list
                           {0xE7000000u, 0},
                           {0xBA001402u, 0x00300000u},
                           {0xFE000000u, 0x0013F0C0u}, // fill, depth image
                           {0xFF10013Fu, 0x0013F0C0u},
                           {0xF7000000u, 0xFFFCFFFCu},
                           {0xF64FC3BCu, 0}, // depth clear
                           {0xFF10013Fu, 0x01000000u},
                           {0xF7000000u, 0xFFFFFFFFu},
                           {0xF64FC3BCu, 0}, // colour clear
                           {0xE7000000u, 0},
                           {0xBA001402u, 0x00200000u},
                           {0xB6B6B6B6u, 0}, // copy, backgrounds
                           {0x06000000u, buffer_1 + 0x4080},
                           {0x06000000u, 0x8004CB00u}, // 2D list, last list
                           {0x01030040u, 0x0006E078u},
                           {0xB4000000u, 0x1234}, // projection
                           {0xF8000000u, 0xABCDEFFFu},
                           {0xBC000008u, 0x0500FC00u}, // fog
                           {0xE9000000u, 0},
                           {0xB8000000u, 0}};
    EXPECT_EQ(commands(buffer_1 + 0x80, main_list_cursor), main);
    EXPECT_EQ(commands(buffer_1 + 0x4080, list_2d_cursor), (Commands{{0xB8000000u, 0}}));
    EXPECT_EQ(commands(buffer_1 + 0x6080, list_c_cursor),
              (Commands{{0x06000000u, 0x8004CA68u}, {0xE9000000u, 0}, {0xB8000000u, 0}}));
    // The list starts and ends with fixed entries around the object pass's entries, with the
    // deferred entry after the object's own, and closes with an all-zero entry.
    const Objects turbo3d = {{0x0004CC20u, 0x8004CCC8u, 0, 0},
                             {0xAA, 0xAB, 0xAC, 0xAD},
                             {0xDD, 0xDE, 0xDF, 0xE0}, // the deferred object after all others
                             {0, 0x8004CD30u, 0, 0},
                             {0, 0, 0, 0}};
    EXPECT_EQ(objects(buffer_1 + 0x8080, turbo3d_cursor), turbo3d);
    EXPECT_EQ(memory.u32(turbo3d_segments.address), 0u);
    EXPECT_EQ(memory.u32(turbo3d_segments.address + 4), 0x003DA7C0u);
    EXPECT_EQ(memory.u16(turbo3d_global_state.address), 0x1234u);
    EXPECT_EQ(memory.u8(zbuffer_skipped.address), 0u);
    // The full call order of one frame; `sched_wait_vretrace` is the only callee given an
    // argument.
    EXPECT_EQ(callee_fakes().texts(),
              (std::vector<std::string>{"input_update()", "update_all_game_objects()", "bg_draw_all()",
                                        "process_audio_completion()", "sync_scheduler_tasks()",
                                        "sched_wait_vretrace(1)", "submit_scheduled_tasks()"}));
}

TEST_F(FrameDriver, OptionsLeaveOutTheTwoDListAndListCAndTheGridRunsOnItsSwitch) {
    memory.set_u32(frame_options.address, 0x1);
    // A nonzero `background_pass` is what makes `update_pcl_and_render_backgrounds` run once
    // below.
    memory.set_u32(background_pass.address, 0x80400000u);
    call(render_frame);
    for (const auto& [w0, w1] : commands(buffer_1 + 0x80, main_list_cursor)) {
        EXPECT_NE(w1, buffer_1 + 0x4080) << "no call of the 2D list";
    }
    // Option 0x1 also drops the segment command that list C otherwise begins with.
    EXPECT_EQ(commands(buffer_1 + 0x6080, list_c_cursor), (Commands{{0xE9000000u, 0}, {0xB8000000u, 0}}));
    EXPECT_EQ(callee_fakes().texts("update_pcl_and_render_backgrounds").size(), 1u);
}

TEST_F(FrameDriver, FogFactorAndOffset) {
    struct Case {
        int16_t minimum, maximum;
        uint32_t word;
    };
    // Each word holds 128000/(max-min) in its high half and (500-min)*256/(max-min) in its low
    // half. For example, 900..1000 gives 1280 = 0x0500 and -1024 = 0xFC00, and -1000..1000 gives
    // 64 and 192. Equal bounds give 0.
    const Case cases[] = {{900, 1000, 0x0500FC00u},
                          {0, 1000, 0x00800080u},
                          {500, 500, 0},
                          {996, 1000, 0x7D008400u},
                          {-1000, 1000, 0x004000C0u}};
    for (const Case& c : cases) {
        colours({0, 0, 0}, {0, 0, 0}, c.minimum, c.maximum);
        call(render_frame);
        const Commands main = commands(buffer_1 + 0x80, main_list_cursor);
        // The fog command is third from the end, before the two closing commands.
        EXPECT_EQ(main[main.size() - 3], std::make_pair(0xBC000008u, c.word)) << c.minimum << ".." << c.maximum;
    }
}

TEST_F(FrameDriver, ClearsFollowTheOptionsTheBandAndTheClearColour) {
    colours({0, 0, 0}, {0, 0, 0}, 0, 0);
    // Option 0x8 removes the depth image and depth fill, leaving only the colour clear, and sets
    // `zbuffer_skipped`.
    memory.set_u32(frame_options.address, 0x8);
    open(0x80400000u);
    EXPECT_EQ(clears(), (Commands{{0xE7000000u, 0},
                                  {0xBA001402u, 0x00300000u},
                                  {0xFF10013Fu, 0x01000000u},
                                  {0xF7000000u, 0x00010001u},
                                  {0xF64FC3BCu, 0},
                                  {0xE7000000u, 0},
                                  {0xBA001402u, 0x00200000u}}))
        << "option 0x8: no depth image";
    EXPECT_EQ(memory.u8(zbuffer_skipped.address), 1u);

    struct Case {
        int32_t band;
        Commands colour_clear;
    };
    // Bands of 0 or below give no colour clear at all. The fill's lower-right corner is in quarter
    // pixels: 0x4FC = 319*4 across, 0x3BC = 239*4 for a full clear, and 0x1E0 = 120*4 for band
    // 100.
    const Case cases[] = {{0, {}}, {-5, {}}, {100, {{0xF7000000u, 0x00010001u}, {0xF64FC1E0u, 0}}}};
    memory.set_u8(partial_clear.address, 1);
    for (const Case& c : cases) {
        memory.set_u32(models::background_scroll_y.address, static_cast<uint32_t>(c.band));
        open(0x80400000u);
        // Every case keeps the same set-up prefix and closing pair, with only the colour clear
        // varying between them.
        Commands expected = {{0xE7000000u, 0}, {0xBA001402u, 0x00300000u}, {0xFF10013Fu, 0x01000000u}};
        expected.insert(expected.end(), c.colour_clear.begin(), c.colour_clear.end());
        expected.insert(expected.end(), {{0xE7000000u, 0}, {0xBA001402u, 0x00200000u}});
        EXPECT_EQ(clears(), expected) << "band " << c.band << " (100 ends the fill at row 120)";
    }
}

TEST_F(FrameDriver, PostRenderHooksRunUntilTheyReturnZero) {
    std::vector<uint32_t> ran;
    // Returning 0 removes the hook after it runs, so `once` appears only in the first frame.
    const uint32_t once = test::guest_callback([&](uint8_t*, morvex_context* c) {
        ran.push_back(a0(c));
        return_u32(c, 0);
    });
    const uint32_t always = test::guest_callback([&](uint8_t*, morvex_context* c) {
        ran.push_back(a0(c));
        return_u32(c, 1);
    });
    call(set_post_render_hook, {once, 0x11});
    call(set_post_render_hook, {always, 0x22});
    // They run between the wait for the previous frame and the retrace.
    callee_fakes().on("sched_wait_vretrace", [&](uint8_t*, morvex_context*) { ran.push_back(0xEE); });
    call(render_frame);
    call(render_frame);
    // Hooks run in the order they were set, each getting its own argument in `a0`, and all of them
    // run before the retrace wait in each frame.
    EXPECT_EQ(ran, (std::vector<uint32_t>{0x11, 0x22, 0xEE, 0x22, 0xEE}));

    call(reset_post_render_hooks);
    EXPECT_EQ(memory.u32(hook_arguments.address + 4), 0x22u) << "arguments are not cleared";
    // The table has 20 slots. After 20 are set, the 21st request must leave every slot as it was,
    // as the loop below checks.
    for (uint32_t i = 0; i < 20; i++) call(set_post_render_hook, {0x80001000u + i, i});
    call(set_post_render_hook, {0x80009999u, 99});
    for (uint32_t i = 0; i < 20; i++) EXPECT_EQ(memory.u32(hook_functions.address + 4 * i), 0x80001000u + i);
}

TEST_F(FrameDriver, FrameTimesAreSummedOver256Frames) {
    // 254 becomes 255 with the sums kept; the next frame wraps the count to 0 and zeroes
    // `rsp_time` and `frame_time`.
    memory.set_u32(timed_frames.address, 254);
    memory.set_u64(rsp_time.address, 77);
    call(render_frame);
    EXPECT_EQ(memory.u32(timed_frames.address), 255u);
    EXPECT_EQ(memory.u64(rsp_time.address), 77u);
    call(render_frame);
    EXPECT_EQ(memory.u32(timed_frames.address), 0u);
    EXPECT_EQ(memory.u64(rsp_time.address), 0u);
    EXPECT_EQ(memory.u64(frame_time.address), 0u);
}

TEST_F(FrameDriver, AnEmptyFrameHasOnlyItsSegmentsAndClosingObjects) {
    callee_fakes().on("sched_wait_vretrace", [&](uint8_t*, morvex_context*) {
        // The swap happens during the wait, so the lists built before it stay in `buffer_1` while
        // the current buffer afterwards is index 0's.
        memory.set_u16(framebuffer_index.address, 0); // the swap
    });
    call(gfx_init_frame);
    EXPECT_EQ(commands(buffer_1 + 0x80, main_list_cursor),
              (Commands{{0xBC000406u, 0x803DA7C0u}, {0xBC000006u, 0}, {0xE9000000u, 0}, {0xB8000000u, 0}}));
    EXPECT_EQ(objects(buffer_1 + 0x8080, turbo3d_cursor),
              (Objects{{0x0004CC20u, 0x8004CCC8u, 0, 0}, {0, 0x8004CD30u, 0, 0}, {0, 0, 0, 0}}));
    EXPECT_EQ(callee_fakes().texts(), (std::vector<std::string>{"sync_scheduler_tasks()", "sched_wait_vretrace(1)",
                                                                "submit_scheduled_tasks()"}));
    EXPECT_EQ(memory.u32(gfx_buffer_current.address), 0x8005BFF0u) << "the buffer of the flipped index";
}

} // namespace
} // namespace quellmar
