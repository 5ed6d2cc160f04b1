#include <gtest/gtest.h>

#include <chrono>
#include <semaphore>
#include <string>
#include <thread>

#include "event_state.h"
#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex_test/game_thread_harness.h"
#include "morvex_test/guest_memory.h"
#include "runtime_fakes.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
using tessavarine::test::expect_in_fresh_process;
using tessavarine::test::Scenario;

constexpr uint32_t park_queue = 0x80600000u;
constexpr uint32_t park_messages = 0x80600020u;
constexpr uint32_t park_received = 0x80600030u;
constexpr uint32_t ntsc_word = 0x8005311Cu;

struct BootSetup {
    uint32_t tv = 1;
    uint32_t gate = 0;
};

// Fills the uninitialised data and the word after it with a pattern, sets the
// boot words and runs the entry on the test's thread (which boots the game).
void boot(Scenario& s, const BootSetup& setup) {
    for (uint32_t a = bss_start.address; a < bss_start.address + bss_start.size + 8; a += 4) {
        s.memory.set_u32(a, 0xABABABABu);
    }
    s.memory.set_u32(tv_type.address, setup.tv);
    s.memory.set_u32(ntsc_word, 0x11223344u);
    s.memory.set_u32(game_thread_start_gate.address, setup.gate);
    test::register_boot_functions();
    tessavarine::set_main_thread();
    auto ctx = morvex::test::make_context();
    morvex_entrypoint(s.rdram(), ctx.get());
    EXPECT_EQ(ctx->r29, morvex::sign_extend_32(0x80058EE0u)) << "boot_main gives its frame back";
}

int32_t priority(Scenario& s, uint32_t thread) { return static_cast<int32_t>(s.memory.u32(thread + 4)); }

// Each game thread's native side asks for its name as it starts, right after
// the code creating it has written its record: a point the test can wait for
// that orders everything the creator wrote before it, where reading the words
// while a game thread may still write them would be a data race.
constexpr uint32_t scheduler_thread_id = 4;
std::binary_semaphore scheduler_created{0};

std::string note_scheduler_created(const OSThread_t* thread) {
    if (thread->id == scheduler_thread_id) {
        scheduler_created.release();
    }
    return "Game Thread";
}

TEST(GameBoot, RunsTheThreadsAndQueuesOnTheRuntime) {
    expect_in_fresh_process([] {
        Scenario s;
        test::set_mode_manager_body([&s](uint8_t* rdram, morvex_context*) {
            s.log.add("mode manager");
            osCreateMesgQueue(rdram, park_queue, park_messages, 1);
            s.finish();
            osRecvMesg(rdram, park_queue, park_received, tessavarine::ultra::mesg_block);
            s.log.add("woken " + std::to_string(s.memory.u32(park_received)));
            s.finish();
            osRecvMesg(rdram, park_queue, park_received, tessavarine::ultra::mesg_block);
        });
        boot(s, {});
        ASSERT_TRUE(s.wait_finished()) << "the game thread reached the mode manager";

        // Threads: ids, priorities (the idle thread has dropped to 0) and stacks.
        struct Thread {
            uint32_t record, id;
            int32_t priority;
            uint32_t stack;
        };
        for (const Thread& t : {Thread{idle_thread_record.address, 1, 0, 0x800572E0u},
                                Thread{game_thread_record.address, 3, 10, 0x80059640u},
                                Thread{scheduler_thread_record.address, 4, 11, 0x80059BF0u}}) {
            EXPECT_EQ(s.memory.u32(t.record + 0x14), t.id);
            EXPECT_EQ(priority(s, t.record), t.priority) << "thread " << t.id;
            // The runtime starts a thread's sp 16 bytes below its stack top.
            EXPECT_EQ(s.memory.u32(t.record + 0x28) + 16, t.stack) << "thread " << t.id;
        }

        // Queues: capacities and message buffers.
        struct Queue {
            uint32_t queue, messages, capacity;
        };
        for (const Queue& q : {Queue{dma_queue.address, 0x8005AE70u, 1}, Queue{sp_queue.address, 0x8005AE74u, 1},
                               Queue{dp_queue.address, 0x8005AE78u, 1}, Queue{retrace_queue.address, 0x8005ADF0u, 1},
                               Queue{scheduler_idle_queue.address, 0x8005AE7Cu, 1},
                               Queue{task_fifo.address, 0x8005AE80u, 4}, Queue{0x800B63A0u, 0x800B63B8u, 1}}) {
            EXPECT_EQ(s.memory.u32(q.queue + 0x10), q.capacity) << std::hex << q.queue;
            EXPECT_EQ(s.memory.u32(q.queue + 0x14), q.messages) << std::hex << q.queue;
        }

        // Event bindings and the video set-up.
        {
            tessavarine::EventState& events = tessavarine::event_state();
            std::lock_guard lock(events.mutex);
            EXPECT_EQ(events.sp.mq, sp_queue.address);
            EXPECT_EQ(events.dp.mq, dp_queue.address);
            EXPECT_EQ(events.si.mq, 0x800B63A0u);
            EXPECT_EQ(events.next().event.mq, retrace_queue.address);
            EXPECT_EQ(events.next().retrace_count, 1u);
            EXPECT_EQ(events.next().mode, s.memory.host(0x80053110u)) << "NTSC record";
            EXPECT_NE(events.next().state & tessavarine::vi_state_black, 0u);
        }
        EXPECT_EQ(s.memory.u32(ntsc_word), 0x1122334Cu);

        // The scheduler ran before the game thread went on: it found its FIFO
        // empty, left the idle notice and blocked.
        EXPECT_EQ(s.memory.u32(scheduler_idle_queue.address + 8), 1u);
        EXPECT_EQ(s.memory.u32(0x8005AE7Cu), 0x7777u);
        EXPECT_EQ(s.memory.u8(scheduler_step.address), 0u);

        EXPECT_EQ(s.memory.u32(0x80100000u), 0u) << "the uninitialised data was cleared";
        EXPECT_EQ(s.memory.u32(0x8013F0B0u), 0xABABABABu) << "the word after it was not";

        // Only the idle thread can move an outside message to the blocked game
        // thread: it is parked in the runtime's idle loop.
        tessavarine::enqueue_external_message(park_queue, 42, false, false);
        ASSERT_TRUE(s.wait_finished());
        EXPECT_EQ(s.log.entries(), (std::vector<std::string>{"mode manager", "woken 42"}));
    });
}

TEST(GameBoot, AnUnknownTvTypeSetsNoVideoMode) {
    expect_in_fresh_process([] {
        Scenario s;
        test::set_mode_manager_body([&s](uint8_t* rdram, morvex_context*) {
            s.finish();
            osCreateMesgQueue(rdram, park_queue, park_messages, 1);
            osRecvMesg(rdram, park_queue, park_received, tessavarine::ultra::mesg_block);
        });
        boot(s, {.tv = 3});
        ASSERT_TRUE(s.wait_finished());
        tessavarine::EventState& events = tessavarine::event_state();
        std::lock_guard lock(events.mutex);
        EXPECT_EQ(events.next().mode, nullptr);
        EXPECT_EQ(s.memory.u32(ntsc_word), 0x11223344u);
    });
}

TEST(GameBoot, AClosedStartGateKeepsTheGameFromRunning) {
    expect_in_fresh_process([] {
        Scenario s;
        test::set_mode_manager_body([&s](uint8_t*, morvex_context*) { s.log.add("mode manager"); });
        tessavarine::threads::set_callbacks({.get_game_thread_name = note_scheduler_created});
        boot(s, {.gate = 1});
        // The idle thread creates the scheduler last, then reads the gate.
        ASSERT_TRUE(scheduler_created.try_acquire_for(morvex::test::stuck_limit));
        // Time for a game thread to show up if the gate let it through.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_TRUE(s.log.entries().empty());
        EXPECT_EQ(s.memory.u16(game_thread_record.address + 0x10), 0u) << "the game thread never started";
        EXPECT_EQ(s.memory.u16(scheduler_thread_record.address + 0x10), 0u) << "nor the scheduler";
        EXPECT_EQ(s.memory.u32(task_fifo.address + 0x10), 0u) << "no queue of the game thread exists";
    });
}

} // namespace
} // namespace quellmar
