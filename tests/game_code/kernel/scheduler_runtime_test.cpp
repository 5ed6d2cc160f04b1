#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_sdk/memory_map.h"
#include "morvex_test/game_thread_harness.h"
#include "morvex_test/guest_memory.h"
#include "runtime_fakes.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/events.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/renderer_context.h"
#include "tessavarine/rsp.h"
#include "tessavarine/runtime_state.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using tessavarine::test::expect_in_fresh_process;
using tessavarine::test::Scenario;

constexpr uint32_t gfx_buffers = 0x8005BFF0u;
constexpr uint32_t gfx_buffer_size = 0x12088u;
constexpr int frames = 8;
constexpr int stalled_frame = 4;

// What reached the RSP, in order: graphics tasks on the Gfx Thread, the audio
// task on the SP Task Thread.
struct TaskLog {
    std::mutex mutex;
    std::vector<std::string> entries;
    // Set by the game thread, read by the Gfx Thread.
    std::atomic<int> stall_on_frame{-1};

    void add(const std::string& entry) {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
};
TaskLog& task_log() {
    static TaskLog log;
    return log;
}

// The frame number travels in the list lengths (8 or 16 bytes per frame + 1).
std::string label(const OSTask* task) {
    const uint32_t offset = (task->data_ptr - gfx_buffers) % gfx_buffer_size;
    if (offset == 0x80) return "A" + std::to_string(task->data_size / 8 - 1);
    if (offset == 0x8080) return "B" + std::to_string(task->data_size / 16 - 1);
    if (offset == 0x6080) return "C" + std::to_string(task->data_size / 8 - 1);
    return "?";
}

class FrameRenderer : public tessavarine::renderer::RendererContext {
public:
    bool valid() override { return true; }
    bool update_config(const tessavarine::renderer::GraphicsConfig&,
                       const tessavarine::renderer::GraphicsConfig&) override {
        return false;
    }
    void enable_instant_present() override {}
    void send_dl(const OSTask* task) override {
        const std::string name = label(task);
        if (name == "A" + std::to_string(task_log().stall_on_frame.load())) {
            // Several retraces go by while this list is drawn.
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        task_log().add(name);
    }
    void update_screen() override {}
    void shutdown() override {}
    uint32_t get_display_framerate() const override { return 60; }
    float get_resolution_scale() const override { return 1.0f; }
};

std::unique_ptr<tessavarine::renderer::RendererContext> make_renderer(uint8_t*, tessavarine::renderer::WindowHandle,
                                                                      bool) {
    return std::make_unique<FrameRenderer>();
}

bool run_audio(uint8_t*, const OSTask* task) {
    task_log().add(task->type == 2 ? "audio" : "?");
    return true;
}

void start_runtime(Scenario& s) {
    tessavarine::error_handling::set_headless(true);
    tessavarine::renderer::set_callbacks({.create_render_context = make_renderer});
    tessavarine::rsp::set_callbacks({.init = nullptr, .run_task = run_audio});
    tessavarine::init_events(s.rdram(), {});
    tessavarine::game_status().store(tessavarine::GameStatus::Running, std::memory_order_release);
}

// The tail of the game's frame around the scheduler: lists built into the
// current graphics buffer, the previous frame's tasks awaited, the retrace
// awaited with a buffer swap, then the new tasks handed on.
void run_frames(Scenario& s, uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, init_rsp_task_ucodes);
    for (uint32_t task : {task_a.address, task_b.address, task_c.address}) write_u32(rdram, task, 1);
    write_u32(rdram, audio_task.address, 2); // (the game's data gives the records their types)
    for (int frame = 0; frame < frames; frame++) {
        const uint32_t buffer = gfx_buffers + gfx_buffer_size * read(rdram, framebuffer_index);
        const uint32_t n = static_cast<uint32_t>(frame + 1);
        write(rdram, gfx_buffer_current, buffer);
        write(rdram, main_list_cursor, buffer + 0x80 + 8 * n);
        write(rdram, turbo3d_cursor, buffer + 0x8080 + 16 * n + 8); // not a whole entry past the last
        write(rdram, list_c_cursor, buffer + 0x6080 + 8 * n + 4);
        write(rdram, frame_options, frame == 2 ? 0x2 : 0);
        if (frame == stalled_frame) task_log().stall_on_frame = frame;
        call_game(rdram, ctx, sync_scheduler_tasks);
        call_game(rdram, ctx, sched_wait_vretrace, 1);
        s.log.add(std::to_string(read(rdram, frame_late)));
        call_game(rdram, ctx, submit_scheduled_tasks);
    }
    call_game(rdram, ctx, sync_scheduler_tasks);
    s.finish();
}

TEST(RspScheduler, HandsEachFramesTasksOnInOrderAndSkipsALateFrame) {
    expect_in_fresh_process([] {
        Scenario s;
        start_runtime(s);
        // The audio frame queues the audio task itself and reports audio running.
        test::set_audio_frame_body([](uint8_t* rdram, morvex_context* ctx) {
            call_game(rdram, ctx, osSendMesg_morvex, task_fifo.address, audio_task.address, 1);
            return_u32(ctx, 1);
        });
        test::set_mode_manager_body([&s](uint8_t* rdram, morvex_context* ctx) {
            run_frames(s, rdram, ctx);
            osCreateMesgQueue(rdram, 0x80600000u, 0x80600020u, 1);
            osRecvMesg(rdram, 0x80600000u, 0, tessavarine::ultra::mesg_block);
        });
        test::register_boot_functions();
        s.memory.set_u32(tv_type.address, 1);
        tessavarine::set_main_thread();
        auto ctx = morvex::test::make_context();
        morvex_entrypoint(s.rdram(), ctx.get());
        ASSERT_TRUE(s.wait_finished());

        const std::vector<std::string> late = s.log.entries();
        ASSERT_EQ(late.size(), static_cast<size_t>(frames));
        // A frame after the stall finds its retrace already gone (which one
        // depends on when the scheduler's idle notice arrives).
        EXPECT_NE(std::find(late.begin() + stalled_frame + 1, late.end(), "1"), late.end())
            << "no frame after the stall was late";
        std::vector<std::string> expected;
        for (int frame = 0; frame < frames; frame++) {
            expected.push_back("audio");
            if (late[frame] == "0") {
                expected.push_back("A" + std::to_string(frame));
                expected.push_back("B" + std::to_string(frame));
                if (frame == 2) expected.push_back("C2");
            }
        }
        std::lock_guard lock(task_log().mutex);
        EXPECT_EQ(task_log().entries, expected);
        EXPECT_EQ(s.memory.u32(pending_tasks.address), 0u);
    });
}

} // namespace
} // namespace quellmar
