/*
 * Each test drives one game-thread step of the scheduler on the test's own thread. SetUp builds
 * the retrace, idle and task FIFO queues in guest memory and stores two framebuffer addresses. A
 * test then writes the guest globals it needs, runs one step (retrace wait, task submission, sync,
 * microcode setup or input update) through call(), and checks memory and queue state. count() and
 * fifo() do that checking; fifo() also empties the FIFO, so each submission check sees only the
 * tasks of that one call.
 */
#include <gtest/gtest.h>

#include "event_state.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_test/records.h"
#include "morvex_test/guest_memory.h"
#include "runtime_fakes.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/sdk_entry_points.h"
#include "tessavarine/threads.h"
#include "tessavarine/timers.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;

// The game-thread side of the scheduler, one step at a time on the test's
// thread (which takes the game-thread path of the queue calls).
class SchedulerSteps : public testing::Test {
protected:
    void SetUp() override {
        // The main-thread mark comes first so that the queue calls below, and those in each test,
        // take the game-thread path.
        tessavarine::set_main_thread();
        // The retrace and idle queues hold one message each. The FIFO holds four: the audio task
        // and lists A, B and C of a single frame.
        for (auto [queue, messages, capacity] :
             {std::tuple{retrace_queue.address, retrace_messages.address, 1},
              std::tuple{scheduler_idle_queue.address, scheduler_idle_messages.address, 1},
              std::tuple{task_fifo.address, task_fifo_messages.address, 4}}) {
            osCreateMesgQueue(rdram(), queue, messages, capacity);
        }
        // The retrace test expects the first of these buffers to be shown when the index swaps
        // from 0 to 1.
        memory.set_u32(framebuffers.address, 0x803B4FC0u);
        memory.set_u32(framebuffers.address + 4, 0x803DA7C0u);
        // Each test starts with no audio frame body unless it installs one itself.
        test::set_audio_frame_body(nullptr);
    }
    uint8_t* rdram() { return memory.base(); }
    void call(morvex_func_t* function, std::initializer_list<uint32_t> args = {}) {
        // The arguments are written into the context in order, before the function runs.
        CallArguments arguments(rdram(), ctx.get());
        for (uint32_t arg : args) arguments.u32(arg);
        function(rdram(), ctx.get());
    }
    // The tests read the word at offset 8 of a queue record as its count of waiting messages.
    int32_t count(uint32_t queue) { return static_cast<int32_t>(memory.u32(queue + 8)); }
    std::vector<uint32_t> fifo() {
        std::vector<uint32_t> tasks;
        while (osRecvMesg(rdram(), task_fifo.address, 0x80600000u, 0) == 0) tasks.push_back(memory.u32(0x80600000u));
        return tasks;
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(SchedulerSteps, RetraceWaitSwapsOnlyWhenAskedAndNoticesLateFrames) {
    // A retrace that has not reached the game's queue yet: an on-time frame.
    tessavarine::enqueue_external_message(retrace_queue.address, 0, false, false);
    call(sched_wait_vretrace, {0});
    EXPECT_EQ(memory.u8(frame_late.address), 0u);
    EXPECT_EQ(memory.u16(framebuffer_index.address), 0u) << "no swap without the argument";
    EXPECT_EQ(count(retrace_queue.address), 0);

    tessavarine::enqueue_external_message(retrace_queue.address, 0, false, false);
    call(sched_wait_vretrace, {1});
    // With argument 1 the index moves from 0 to 1.
    EXPECT_EQ(memory.u16(framebuffer_index.address), 1u);
    {
        tessavarine::EventState& events = tessavarine::event_state();
        std::lock_guard lock(events.mutex);
        // The buffer just drawn is the one the old index 0 chose.
        EXPECT_EQ(events.next().framebuffer, 0x803B4FC0u) << "the buffer just drawn is shown";
    }

    // A retrace already in the queue: the frame is late, nothing is swapped.
    tessavarine::enqueue_external_message(retrace_queue.address, 0, false, false);
    // Dequeuing before the call puts the retrace into the game's queue, so the frame has already
    // missed it.
    tessavarine::dequeue_external_messages(rdram());
    ASSERT_EQ(count(retrace_queue.address), 1);
    call(sched_wait_vretrace, {1});
    EXPECT_EQ(memory.u8(frame_late.address), 1u);
    EXPECT_EQ(memory.u16(framebuffer_index.address), 1u);
    // The waiting retrace is still consumed even though the frame is late.
    EXPECT_EQ(count(retrace_queue.address), 0);
}

// Each list's length comes from its cursor minus its start, cut down to whole entries. A has 31
// bytes of 8-byte commands, giving 0x18. B has 47 bytes of 16-byte entries, giving 0x20. C is
// taken as is, 0x10. Offsets 0x30 and 0x34 are the OSTask data pointer and data size.
TEST_F(SchedulerSteps, SubmissionQueuesTheFramesListsAfterTheAudioTask) {
    const uint32_t buffer = 0x8006E078u;
    memory.set_u32(gfx_buffer_current.address, buffer);
    memory.set_u32(main_list_cursor.address, buffer + 0x80 + 0x1F); // 31 bytes: 3 whole commands
    memory.set_u32(turbo3d_cursor.address, buffer + 0x8080 + 0x2F); // 47 bytes: 2 whole entries
    memory.set_u32(list_c_cursor.address, buffer + 0x6080 + 0x10);
    test::set_audio_frame_body([](uint8_t* rdram, morvex_context* ctx) {
        call_game(rdram, ctx, osSendMesg_morvex, task_fifo.address, audio_task.address, 1);
        return_u32(ctx, 1);
    });
    // This idle notice is posted before submission, and the checks below expect submission to
    // drain it.
    osSendMesg(rdram(), scheduler_idle_queue.address, 0x7777, 0); // a notice from before is dropped

    memory.set_u8(frame_late.address, 0);
    memory.set_u32(frame_options.address, 0);
    call(submit_scheduled_tasks);
    // The audio frame body sends the audio task first, so it comes before the graphics lists.
    EXPECT_EQ(fifo(), (std::vector<uint32_t>{audio_task.address, task_a.address, task_b.address}));
    // The pending count includes the audio task.
    EXPECT_EQ(memory.u32(pending_tasks.address), 3u);
    EXPECT_EQ(count(scheduler_idle_queue.address), 0);
    EXPECT_EQ(memory.u32(task_a.address + 0x30), buffer + 0x80);
    EXPECT_EQ(memory.u32(task_a.address + 0x34), 0x18u);
    EXPECT_EQ(memory.u32(task_b.address + 0x30), buffer + 0x8080);
    EXPECT_EQ(memory.u32(task_b.address + 0x34), 0x20u);

    // Bit 0x2 of the frame options adds list C, which fills the FIFO to its capacity of four.
    memory.set_u32(frame_options.address, 0x2);
    call(submit_scheduled_tasks);
    EXPECT_EQ(fifo(), (std::vector<uint32_t>{audio_task.address, task_a.address, task_b.address, task_c.address}));
    EXPECT_EQ(memory.u32(pending_tasks.address), 4u);
    EXPECT_EQ(memory.u32(task_c.address + 0x30), buffer + 0x6080);
    EXPECT_EQ(memory.u32(task_c.address + 0x34), 0x10u);

    // A late frame sends its audio only.
    memory.set_u8(frame_late.address, 1);
    call(submit_scheduled_tasks);
    EXPECT_EQ(fifo(), std::vector<uint32_t>{audio_task.address});
    EXPECT_EQ(memory.u32(pending_tasks.address), 1u);
}

TEST_F(SchedulerSteps, SyncReturnsAtOnceWhenNothingWasSubmitted) {
    // The OS time is set high so the test can tell a reset, which makes the time smaller, from
    // time that simply ran on.
    osSetTime(0x123456789ull);
    memory.set_u32(pending_tasks.address, 0);
    call(sync_scheduler_tasks);
    EXPECT_EQ(memory.u8(sync_step.address), 0u);
    EXPECT_GE(osGetTime(), 0x123456789ull) << "the OS time is not reset";

    // With tasks pending it takes the scheduler's notice and restarts the time.
    memory.set_u32(pending_tasks.address, 3);
    memory.set_u8(scheduler_step.address, 0);
    osSendMesg(rdram(), scheduler_idle_queue.address, 0x7777, 0);
    // With three tasks pending, sync takes the idle notice, sets sync_step to 1, clears the count
    // and restarts the time.
    call(sync_scheduler_tasks);
    EXPECT_EQ(memory.u8(sync_step.address), 1u);
    EXPECT_EQ(memory.u32(pending_tasks.address), 0u);
    EXPECT_LT(osGetTime(), 0x123456789ull);
}

TEST_F(SchedulerSteps, TaskRecordsGetTheirMicrocode) {
    // Task A gets type 1, data 0x1111 and size 0x22 before the call. This shows that C takes A's
    // fields as they stand.
    test::write_os_task(memory, task_a.address, 1, 0x1111, 0x22);
    call(init_rsp_task_ucodes);
    for (uint32_t task : {task_a.address, task_c.address}) {
        EXPECT_EQ(memory.u32(task + 0x08), 0x80046490u);
        EXPECT_EQ(memory.u32(task + 0x0C), 0xD0u);
        EXPECT_EQ(memory.u32(task + 0x10), 0x80046560u);
        EXPECT_EQ(memory.u32(task + 0x18), 0x80055860u);
        EXPECT_EQ(memory.u32(task + 0x30), 0x1111u) << "C is a copy of A";
    }
    // B gets its own microcode and data addresses, unlike A and C.
    EXPECT_EQ(memory.u32(task_b.address + 0x10), 0x80047990u);
    EXPECT_EQ(memory.u32(task_b.address + 0x18), 0x80056060u);
    // Setting up the microcode leaves nothing pending.
    EXPECT_EQ(memory.u32(pending_tasks.address), 0u);
}

TEST_F(SchedulerSteps, InputUpdateSkipsPlayersThatAreOffOrAbsent) {
    // The tables map each button to itself, so a pad's 0x0800 appears unchanged in the player
    // records.
    test::write_identity_button_tables(memory);
    memory.set_u32(controller_pointers.address, controller_data.address);
    // The two pad pointers are 6 bytes apart, one per player.
    memory.set_u32(controller_pointers.address + 4, controller_data.address + 6);
    test::write_pad(memory, 0, 0x0800);
    test::write_pad(memory, 1, 0x0800);
    call(input_init);
    call(init_button_map, {0});
    // The two player records are 14 bytes apart. Byte 10 of a record is its enabled flag and byte
    // 11 its connected flag.
    const uint32_t p1 = 0x800AA430u, p2 = 0x800AA43Eu;
    memory.set_u8(p1 + 11, 1); // connected
    memory.set_u8(p2 + 11, 0); // never answered
    memory.set_u16(p2, 0x1234);
    memory.set_u16(p2 + 2, 0x4321);
    memory.set_u32(frame_counter.address, 41);
    call(input_update);
    EXPECT_EQ(memory.u32(frame_counter.address), 42u);
    EXPECT_EQ(memory.u16(p1), 0x0800u);
    // The absent player's first half-word is cleared, while its second half-word keeps its earlier
    // value.
    EXPECT_EQ(memory.u16(p2), 0u);
    EXPECT_EQ(memory.u16(p2 + 2), 0x4321u) << "held keeps its last value";
    memory.set_u8(p1 + 10, 0); // disabled
    call(input_update);
    EXPECT_EQ(memory.u16(p1), 0u);
    // Once disabled, player 1's first half-word clears, but its second half-word shows the 0x0800
    // from the previous update.
    EXPECT_EQ(memory.u16(p1 + 2), 0x0800u);
}

} // namespace
} // namespace quellmar
