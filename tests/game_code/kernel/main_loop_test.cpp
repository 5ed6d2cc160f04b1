/*
 * Runs the kernel's game_main_loop and game_mode_manager against kernel_fakes, which log every
 * callee as text, and checks the order of those calls along with the flag, freeze and counter
 * words left in RDRAM. run installs a render_frame hook so that each test can act between frames.
 * Most tests use it to set mode_flags bit 0x0001, which lets the loop finish, and closing lists
 * the calls the loop makes on its way out. The mode test registers guest runners at fixed
 * addresses and leaves the manager by throwing from the last one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_test/records.h"
#include "kernel_fakes.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using test::kernel_fakes;

// Two controller records 14 bytes apart; start_record writes the buttons at +0, the changed byte
// at +8 and 1 at +10.
constexpr uint32_t player_1 = 0x800AA430u;
constexpr uint32_t player_2 = 0x800AA43Eu;

class MainLoop : public testing::Test {
protected:
    void SetUp() override { kernel_fakes().clear(); }
    uint16_t flags() { return memory.u16(mode_flags.address); }
    void set_flags(uint16_t value) { memory.set_u16(mode_flags.address, value); }
    void start_record(uint32_t record, uint16_t pressed, uint8_t changed) {
        memory.set_u16(record, pressed);
        memory.set_u8(record + 8, changed);
        memory.set_u8(record + 10, 1);
    }
    // Runs the loop; each rendered frame calls `each_frame` with its number
    // (from 1) before the loop reads the flags again.
    void run(const std::function<void(int)>& each_frame) {
        int frame = 0;
        // frame is counted by reference from this stack, so the first rendered frame is numbered
        // 1.
        kernel_fakes().on_render_frame = [&](uint8_t*, morvex_context*) { each_frame(++frame); };
        game_main_loop(memory.base(), ctx.get());
    }
    std::vector<std::string> closing() {
        // The ending the tests expect: two frame inits, then a scheduler sync and vretrace wait
        // done twice.
        return {"gfx_init_frame()",       "gfx_init_frame()",       "sync_scheduler_tasks()",
                "sched_wait_vretrace(0)", "sync_scheduler_tasks()", "sched_wait_vretrace(0)"};
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(MainLoop, AnEndedModeGoesStraightToTheExitFade) {
    // With 0x0001 set from the start, the first logged call is the fade worker's creation, and
    // 0x2000 stays set while the fade runs.
    set_flags(0x1000 | 0x0001);
    memory.set_u16(framebuffer_index.address, 1);
    memory.set_u32(timed_frames.address, 9);
    std::vector<uint8_t> freeze_during_fade;
    run([&](int frame) {
        freeze_during_fade.push_back(memory.u8(task_freeze.address));
        EXPECT_NE(flags() & 0x2000, 0) << "the exit fade is marked as running";
        // The loop clears 0x0001 when the fade starts and waits for it again, which this line
        // supplies on the third frame.
        if (frame == 3) set_flags(flags() | 0x0001); // the fade worker is done
    });
    std::vector<std::string> expected = {"create_worker(80002744,1000)", "render_frame()", "render_frame()",
                                         "render_frame()"};
    for (const std::string& call : closing()) expected.push_back(call);
    EXPECT_EQ(kernel_fakes().calls, expected);
    // The freeze byte is 1 on each of the three fade frames and back to 0 once the loop ends, as
    // are framebuffer_index and timed_frames.
    EXPECT_EQ(freeze_during_fade, (std::vector<uint8_t>{1, 1, 1}));
    EXPECT_EQ(memory.u8(task_freeze.address), 0u);
    EXPECT_EQ(flags(), 0x1001u);
    EXPECT_EQ(memory.u16(framebuffer_index.address), 0u);
    EXPECT_EQ(memory.u32(timed_frames.address), 0u);
}

TEST_F(MainLoop, NoExitFadeLeavesTheFreezeByteAlone) {
    // 0x0010 skips the fade, so no worker is made, no frame is rendered, and the freeze byte keeps
    // the 5 written here.
    set_flags(0x1000 | 0x0001 | 0x0010);
    memory.set_u8(task_freeze.address, 5);
    run([](int) { ADD_FAILURE() << "no frame is rendered"; });
    EXPECT_EQ(kernel_fakes().calls, closing());
    EXPECT_EQ(memory.u8(task_freeze.address), 5u);
    // 0x0001 ends cleared because nothing sets it again.
    EXPECT_EQ(flags(), 0x1010u);
}

TEST_F(MainLoop, ObjectsMayKeepRunningDuringTheExitFade) {
    // 0x0020 keeps task_freeze at 0 through the fade, and setting 0x0001 on the first frame ends
    // the fade after one render.
    set_flags(0x1000 | 0x0001 | 0x0020);
    run([&](int) {
        EXPECT_EQ(memory.u8(task_freeze.address), 0u);
        set_flags(flags() | 1);
    });
    EXPECT_EQ(kernel_fakes().calls_of("render_frame").size(), 1u);
}

TEST_F(MainLoop, StartAloneOnAChangedRecordOpensThePauseMenu) {
    struct Case {
        uint16_t p1_pressed;
        uint8_t p1_changed;
        uint16_t p2_pressed;
        std::vector<std::string> expected;
    };
    // Player 2 counts only when player 1's record fails the check, as the first and last cases
    // show.
    const Case cases[] = {
        {0x0800, 1, 0x0800, {"handle_start_button_press(0)"}}, // player 2 is not examined
        {0x0A00, 1, 0x0000, {}},                               // START with another button
        {0x0800, 0, 0x0000, {}},                               // the record did not change
        {0x0A00, 1, 0x0800, {"handle_start_button_press(1)"}},
    };
    for (const Case& c : cases) {
        kernel_fakes().clear();
        set_flags(0x1000);
        run([&](int frame) {
            if (frame == 1) {
                // Frame 1 presents the buttons; frame 2 clears both records, so the press is seen
                // only once, and sets 0x0001 to end the loop.
                start_record(player_1, c.p1_pressed, c.p1_changed);
                start_record(player_2, c.p2_pressed, 1);
            } else {
                start_record(player_1, 0, 0);
                start_record(player_2, 0, 0);
                set_flags(flags() | 1);
            }
        });
        EXPECT_EQ(kernel_fakes().calls_of("handle_start"), c.expected) << std::hex << c.p1_pressed;
        if (!c.expected.empty()) {
            // calls[0] is the first render_frame, so a handle call at index 1 came before the
            // second frame.
            EXPECT_EQ(kernel_fakes().calls[1], c.expected[0]) << "between the first and second frame";
        }
    }
    // START checks off: no pause menu at all.
    kernel_fakes().clear();
    // 0x0004 turns the START check off.
    set_flags(0x1000 | 0x0004);
    start_record(player_1, 0x0800, 1);
    run([&](int frame) {
        if (frame >= 2) set_flags(flags() | 1);
    });
    EXPECT_TRUE(kernel_fakes().calls_of("handle_start").empty());
}

TEST_F(MainLoop, FreezeToggleRunsObjectsEveryOtherFrame) {
    // 0x0200 makes the loop flip task_freeze each frame; only frames outside the exit fade (0x2000
    // clear) are sampled.
    set_flags(0x1000 | 0x0200);
    std::vector<uint8_t> freeze;
    run([&](int frame) {
        if ((flags() & 0x2000) == 0) freeze.push_back(memory.u8(task_freeze.address));
        if (frame >= 4) set_flags(flags() | 1);
    });
    EXPECT_EQ(freeze, (std::vector<uint8_t>{1, 0, 1, 0}));
    EXPECT_EQ(flags() & 0x0200, 0) << "cleared when the mode ends";
    // The pause menu may ask for the toggle too.
    kernel_fakes().clear();
    memory.set_u8(task_freeze.address, 0);
    set_flags(0x1000);
    // The hook sets 0x0200 from inside handle_start_button_press; the test checks only that the
    // press was handled once.
    kernel_fakes().on_start_button = [&](uint8_t*, morvex_context*) { set_flags(flags() | 0x0200); };
    run([&](int frame) {
        if (frame == 1) start_record(player_1, 0x0800, 1);
        if (frame >= 2) set_flags(flags() | 1);
    });
    EXPECT_EQ(kernel_fakes().calls_of("handle_start").size(), 1u);
}

// Three synthetic modes: 33 goes on to 5, 5 to 7 (keeping the screen), and 7
// ends the test.
struct StopModes {};
// Globals, because the runners are registered as lambdas without captures and still need the RDRAM
// and the log.
std::vector<std::string> mode_log;
uint8_t* mode_rdram = nullptr;

void runner(uint16_t next, uint16_t extra_flags, morvex_context*) {
    // The entry shows what the manager set before calling the runner; writing current_mode is how
    // a runner chooses the mode that follows.
    mode_log.push_back("runner " + std::to_string(read(mode_rdram, running_mode)) + " after " +
                       std::to_string(read(mode_rdram, previous_mode)));
    test::kernel_fakes().calls.push_back("runner");
    write(mode_rdram, current_mode, next);
    write(mode_rdram, mode_flags, static_cast<uint16_t>(read(mode_rdram, mode_flags) | extra_flags));
}

TEST_F(MainLoop, ModeManagerRunsModesWithResetsBetween) {
    mode_rdram = memory.base();
    mode_log.clear();
    morvex::overlays::add_loaded_function(static_cast<int32_t>(0x80710000u),
                                          [](uint8_t*, morvex_context* c) { runner(5, 0, c); });
    morvex::overlays::add_loaded_function(static_cast<int32_t>(0x80710100u),
                                          [](uint8_t*, morvex_context* c) { runner(7, 0x0800, c); });
    // Mode 7's runner throws, which is the only way this test leaves game_mode_manager.
    morvex::overlays::add_loaded_function(static_cast<int32_t>(0x80710200u),
                                          [](uint8_t*, morvex_context*) { throw StopModes{}; });
    test::write_mode_entry(memory, 33, {.runner = 0x80710000u});
    test::write_mode_entry(memory, 5, {.runner = 0x80710100u, .clear_colour = {0x55, 0, 0}});
    test::write_mode_entry(memory, 7, {.runner = 0x80710200u});

    // No mode is written before the call, yet the first runner sees mode 33.
    EXPECT_THROW(game_mode_manager(memory.base(), ctx.get()), StopModes);

    EXPECT_EQ(mode_log, (std::vector<std::string>{"runner 33 after 0", "runner 5 after 33"}));
    std::vector<std::string> calls;
    for (const std::string& call : kernel_fakes().calls) {
        // Keeps only the set-up, runner, scheduler and audio entries and drops frame and other
        // callee calls.
        if (call == "runner" || call.rfind("create_worker", 0) == 0 || call.rfind("sync", 0) == 0 ||
            call.rfind("sched", 0) == 0 || call == "initialize_battle_globals()" || call == "audio_init()" ||
            call == "audio_reset()") {
            calls.push_back(call);
        }
    }
    // audio_init and initialize_battle_globals come once, before the first mode; each later mode
    // gets audio_reset instead, and every mode starts with the same worker.
    const std::vector<std::string> expected = {"audio_init()",
                                               "initialize_battle_globals()", // first mode set-up
                                               "create_worker(80002448,1100)",
                                               "runner",
                                               "sync_scheduler_tasks()",
                                               "sched_wait_vretrace(0)",
                                               "audio_reset()", // reset for mode 5
                                               "create_worker(80002448,1100)",
                                               "runner",
                                               "sync_scheduler_tasks()",
                                               "sched_wait_vretrace(0)",
                                               "audio_reset()", // reset for mode 7
                                               "create_worker(80002448,1100)"};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(memory.u16(running_mode.address), 7u);
    EXPECT_EQ(memory.u16(previous_mode.address), 5u);
    EXPECT_EQ(memory.u16(clear_colour.address), 0u) << "mode 7's colours after the last reset";
}

} // namespace
} // namespace quellmar
