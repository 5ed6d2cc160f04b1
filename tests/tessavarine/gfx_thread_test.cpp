/*
 * Tests the event threads that run RSP tasks and drive the renderer. start_events installs a
 * recording renderer, a fake RSP runner and an init counter before init_events. Tests then submit
 * task records written into guest memory and check which thread handled each one, which SP and DP
 * messages arrived, and which renderer calls were made. Further cases cover instant present,
 * refresh rate and scale, configuration changes, shutdown order, fatal task and start-up failures,
 * and display-list events. The fakes run on other threads, so their records sit behind a mutex or
 * an atomic.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "morvex_test/game_thread_harness.h"
#include "morvex_test/recording_renderer.h"
#include "tessavarine/displaylist_events.h"
#include "tessavarine/events.h"
#include "tessavarine/graphics_config.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/rsp.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/threads.h"

namespace tessavarine::test {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

// Guest addresses of two 64-byte task records and of the slot where received messages are written.
constexpr uint32_t graphics_task = 0x80010000u;
constexpr uint32_t audio_task = 0x80010040u;
constexpr uint32_t received = 0x80300000u;

// The fake microcode runner: records where it ran and which task.
struct RspLog {
    std::mutex mutex;
    std::vector<std::string> threads;
    std::vector<uint32_t> types;
    // The fake runner's return value; false makes the task fail.
    bool succeed = true;
    int inits = 0;
};
RspLog& rsp_log() {
    static RspLog log;
    return log;
}

bool fake_run_task(uint8_t*, const OSTask* task) {
    std::lock_guard lock(rsp_log().mutex);
    // The thread name shows which event thread executed the task.
    rsp_log().threads.push_back(current_thread_name());
    rsp_log().types.push_back(task->type);
    return rsp_log().succeed;
}

void fake_rsp_init() {
    std::lock_guard lock(rsp_log().mutex);
    rsp_log().inits++;
}

std::atomic<int> gfx_inits{0};
void count_gfx_init() { gfx_inits++; }

void start_events(Scenario& s) {
    install_recording_renderer();
    rsp::set_callbacks({.init = fake_rsp_init, .run_task = fake_run_task});
    events::set_callbacks({.gfx_init_callback = count_gfx_init});
    // The callbacks are installed first, so the init calls made during init_events reach the
    // fakes.
    init_events(s.rdram(), {});
}

void write_task(Scenario& s, uint32_t address, uint32_t type, uint32_t data) {
    for (uint32_t offset = 0; offset < 64; offset += 4) {
        // Filler words of 0xA000 plus the offset let any field be traced back; for example, the
        // word at 0x10 reads 0xA010.
        s.memory.set_u32(address + offset, 0xA000u + offset);
    }
    s.memory.set_u32(address, type);
    // The type at offset 0 and the data pointer at 0x30 overwrite the filler.
    s.memory.set_u32(address + 0x30, data);
}

// Every message on a queue, drained on the test's thread (which takes the
// game-thread path once it is the boot thread).
std::vector<uint32_t> drain(Scenario& s, uint32_t mq) {
    std::vector<uint32_t> messages;
    // Flags 0 make the receive non-blocking; a nonzero return means the queue is empty.
    while (osRecvMesg(s.rdram(), mq, received, 0) == 0) {
        messages.push_back(s.memory.u32(received));
    }
    return messages;
}

TEST(GfxThread, GraphicsTasksGoToTheContextAndOtherTasksToTheSpTaskThread) {
    expect_in_fresh_process([] {
        Scenario s;
        // Makes the test thread the boot thread, so drain takes the game-thread receive path.
        set_main_thread();
        const uint32_t mq = s.create_queue(0, 16);
        // SP and DP post to one queue, so their relative order can be checked.
        osSetEventMesg(s.rdram(), 4, mq, 0x5F); // SP
        osSetEventMesg(s.rdram(), 9, mq, 0xDF); // DP
        start_events(s);
        // init_events called each init callback exactly once.
        EXPECT_EQ(gfx_inits.load(), 1);
        EXPECT_EQ(rsp_log().inits, 1);

        write_task(s, graphics_task, 1, 0x80123450u);
        submit_rsp_task(s.rdram(), graphics_task);
        // The game may reuse its record at once: the context gets the copy.
        s.memory.set_u32(graphics_task + 0x30, 0);
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.tasks.size() == 1; }));

        auto receive = [&](size_t count) {
            std::vector<uint32_t> messages;
            // Collects across polls, because each drain empties the queue.
            morvex::test::eventually([&] {
                for (uint32_t m : drain(s, mq)) {
                    messages.push_back(m);
                }
                return messages.size() >= count;
            });
            return messages;
        };
        std::vector<uint32_t> messages = receive(2);
        write_task(s, audio_task, 2, 0x80200000u);
        submit_rsp_task(s.rdram(), audio_task);
        for (uint32_t m : receive(1)) {
            messages.push_back(m);
        }
        // SP before the list is processed, DP after, then the audio task's SP.
        EXPECT_THAT(messages, ElementsAre(0x5Fu, 0xDFu, 0x5Fu));

        std::lock_guard lock(recording().mutex);
        ASSERT_EQ(recording().tasks.size(), 1u);
        EXPECT_EQ(recording().tasks[0].type, 1u);
        EXPECT_EQ(recording().tasks[0].data_ptr, 0x80123450u);
        // The field at 0x10 of the record, taken from write_task's filler.
        EXPECT_EQ(recording().tasks[0].ucode, 0xA010u);
        for (size_t i = 0; i < recording().calls.size(); i++) {
            // Every recorded renderer call happened on the graphics thread.
            EXPECT_EQ(recording().call_threads[i], "Gfx Thread") << recording().calls[i];
        }
        std::lock_guard rsp_lock(rsp_log().mutex);
        // Only the audio task reached the RSP runner; the graphics task went to the renderer
        // instead.
        EXPECT_THAT(rsp_log().types, ElementsAre(2u));
        EXPECT_THAT(rsp_log().threads, ElementsAre("SP Task Thread"));
    });
}

TEST(GfxThread, InstantPresentIsEnabledOnceAtTheFirstTaskOfAStartedGame) {
    expect_in_fresh_process([] {
        Scenario s;
        start_events(s);
        write_task(s, graphics_task, 1, 0x80123450u);
        submit_rsp_task(s.rdram(), graphics_task);
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.tasks.size() == 1; }));
        // The game counts as started from here on.
        game_status().store(GameStatus::Running);
        submit_rsp_task(s.rdram(), graphics_task);
        submit_rsp_task(s.rdram(), graphics_task);
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.tasks.size() == 3; }));
        std::lock_guard lock(recording().mutex);
        std::vector<std::string> task_calls;
        for (const auto& call : recording().calls) {
            if (call == "send_dl" || call == "enable_instant_present") {
                task_calls.push_back(call);
            }
        }
        // Instant present is switched on once, before the first task submitted after Running, and
        // not again.
        EXPECT_THAT(task_calls, ElementsAre("send_dl", "enable_instant_present", "send_dl", "send_dl"));
    });
}

TEST(GfxThread, ScreenUpdatesRefreshTheDisplayRateAndScale) {
    expect_in_fresh_process([] {
        // Set before start, so the first screen update reports 144.
        recording().display_framerate = 144;
        Scenario s;
        start_events(s);
        // Both are stored right after a screen update returns.
        EXPECT_TRUE(morvex::test::eventually([] { return get_display_refresh_rate() == 144u; }));
        EXPECT_TRUE(morvex::test::eventually([] { return get_resolution_scale() == 2.0f; }));

        renderer::GraphicsConfig config;
        config.rr_option = renderer::RefreshRate::Original;
        renderer::set_graphics_config(config);
        // Original uses the game's own 30, Display uses the reported 144, and Manual uses the
        // configured 90.
        EXPECT_EQ(get_target_framerate(30), 30u);
        config.rr_option = renderer::RefreshRate::Display;
        renderer::set_graphics_config(config);
        EXPECT_EQ(get_target_framerate(30), 144u);
        config.rr_option = renderer::RefreshRate::Manual;
        config.rr_manual_value = 90;
        renderer::set_graphics_config(config);
        EXPECT_EQ(get_target_framerate(30), 90u);
    });
}

TEST(GfxThread, EachConfigurationChangeIsAppliedAgainstTheLastAppliedOne) {
    expect_in_fresh_process([] {
        Scenario s;
        start_events(s);
        renderer::GraphicsConfig config = renderer::get_graphics_config();
        config.msaa_option = renderer::Antialiasing::MSAA4X;
        renderer::set_graphics_config(config);
        renderer::set_graphics_config(config);
        // The first set reports a change against the original config; the second reports none,
        // since it matches the last applied one.
        ASSERT_TRUE(recording().wait_until([](RendererRecording& r) { return r.config_results.size() == 2; }));
        std::lock_guard lock(recording().mutex);
        EXPECT_THAT(recording().config_results, ElementsAre(true, false));
    });
}

TEST(GfxThread, ShutdownWaitsForTheMainThreadAndJoinsEveryEventThread) {
    expect_in_fresh_process([] {
        Scenario s;
        start_events(s);
        // quit alone must not shut the renderer down; the 20 ms pause gives an early shutdown time
        // to show up.
        quit();
        std::this_thread::sleep_for(20ms);
        {
            std::lock_guard lock(recording().mutex);
            EXPECT_THAT(recording().calls, testing::Not(testing::Contains("shutdown")));
        }
        // The graphics thread waits for this release before it shuts the renderer down.
        graphics_shutdown_ready().release();
        // Returns once every event thread is joined, so the recording is final.
        join_event_threads();
        std::lock_guard lock(recording().mutex);
        EXPECT_EQ(recording().calls.back(), "shutdown");
    });
}

TEST(GfxThread, AFailedAudioTaskEndsTheProcess) {
    // Threadsafe style re-runs the test in a fresh child instead of forking a process that already
    // has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fake runner fails, so the audio task is fatal; the long sleep keeps the child alive
    // until that exit.
    EXPECT_EXIT(
        {
            rsp_log().succeed = false;
            Scenario s;
            start_events(s);
            write_task(s, audio_task, 2, 0);
            submit_rsp_task(s.rdram(), audio_task);
            std::this_thread::sleep_for(10s);
        },
        testing::ExitedWithCode(1),
        "Failed to execute task type: 2\nExiting with exit status '1'\\. Function task_thread_func, at file "
        "tessavarine/src/events:282");
}

std::string escaped(const std::string& text) {
    // Puts a backslash before every regex metacharacter; $& reinserts the matched character, so a
    // dot becomes backslash-dot.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST(GfxThread, ARendererThatDoesNotComeUpIsReportedAndEndsStartUp) {
    const std::string hint = "\nPlease make sure your GPU drivers and your OS are up to date.";
    const std::string prefix = "An error has been encountered on startup: ";
    // The last row uses a value outside the listed results and expects no text before the generic
    // failure line.
    const std::vector<std::pair<renderer::SetupResult, std::string>> rows = {
        {renderer::SetupResult::DynamicLibrariesNotFound,
         prefix + "Failed to load dynamic libraries. Make sure the DLLs are next to the morvex executable.\n"},
        {renderer::SetupResult::InvalidGraphicsAPI,
         prefix + "Vulkan is not supported on this platform. Please select a different graphics API.\n"},
        {renderer::SetupResult::GraphicsAPINotFound, prefix + "Unable to initialize Vulkan." + hint + "\n"},
        {renderer::SetupResult::GraphicsDeviceNotFound,
         prefix + "Unable to find compatible graphics device." + hint + "\n"},
        {static_cast<renderer::SetupResult>(9), ""},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [result, text] : rows) {
        // Each child fails renderer setup with one result and must print that row's text from the
        // very start of its output, followed by the generic failure line.
        EXPECT_EXIT(
            {
                recording().valid = false;
                recording().setup_result = result;
                Scenario s;
                start_events(s);
                std::_Exit(0); // never reached
            },
            testing::ExitedWithCode(1),
            "^" + escaped(text) + "Failed to initialize the renderer\nExiting with exit status '1'");
    }
}

TEST(DisplaylistEvents, AnEventIsSentOnlyForItsListAndKindAndOnlyOnce) {
    expect_in_fresh_process([] {
        Scenario s;
        set_main_thread();
        const uint32_t mq = s.create_queue(0, 8);
        const uint32_t list_a = 0x80123000u;
        const uint32_t list_b = 0x80124000u;
        // The arguments after the queue are the message, the list and the event kind; list_a gets
        // kind 1 twice and kind 2 once.
        osExQueueDisplaylistEvent(s.rdram(), mq, 1, list_a, 1);
        osExQueueDisplaylistEvent(s.rdram(), mq, 2, list_b, 1);
        osExQueueDisplaylistEvent(s.rdram(), mq, 3, list_a, 1);
        osExQueueDisplaylistEvent(s.rdram(), mq, 4, list_a, 2);
        // Submission alone sends nothing.
        extensions::on_displaylist_submitted(list_a);
        EXPECT_TRUE(drain(s, mq).empty());
        extensions::on_displaylist_parsed(list_a);
        // Parsing sends list_a's kind-1 events in registration order.
        EXPECT_THAT(drain(s, mq), ElementsAre(1u, 3u));
        // Parsing the same list again sends nothing, because each event fires once.
        extensions::on_displaylist_parsed(list_a);
        EXPECT_TRUE(drain(s, mq).empty());
        extensions::on_displaylist_completed(list_a);
        extensions::on_displaylist_parsed(list_b);
        // Completion of list_a sends 4 before list_b's parse sends 2.
        EXPECT_THAT(drain(s, mq), ElementsAre(4u, 2u));
    });
}

} // namespace
} // namespace tessavarine::test
