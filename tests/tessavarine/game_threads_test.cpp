/*
 * Tests the scheduler that runs game threads on native threads. Each test boots a Scenario whose
 * first game thread runs the test body, creates more threads and queues in guest memory, and
 * records events in s.log; the log order is compared once the scenario finishes. The cases cover
 * preemption by a strictly higher priority, run-queue order among equal priorities, stopping and
 * destroying threads, priority changes that reorder queue waiters, host messages delivered through
 * the idle loop, the exit when nothing can run, and native thread names. Freed native contexts are
 * counted through live_thread_contexts after the background cleaner runs.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "morvex_test/game_thread_harness.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"
#include "thread_context.h"

namespace tessavarine::test {
namespace {

using testing::ElementsAre;

// Runs `body` as the only test code inside the scenario's first game thread
// and waits until the scenario says it finished.
void run_scenario(Scenario& s, int32_t priority, GuestFunction body) {
    // wait_finished returns false if s.finish() is never reached; the ASSERT returns from this
    // helper only, not from the calling test.
    s.boot(priority, std::move(body));
    ASSERT_TRUE(s.wait_finished()) << "scenario did not finish";
}

// The cleaner works in the background.
bool contexts_drop_to(size_t count) {
    // Polls until the count is at most count, then requires equality, so a count that fell below
    // the expected value also fails.
    return morvex::test::eventually([count] { return live_thread_contexts() <= count; }) &&
           live_thread_contexts() == count;
}

TEST(GameThreads, HigherPriorityStartPreemptsTheStarterUntilItsFunctionReturns) {
    expect_in_fresh_process([] {
        Scenario s;
        run_scenario(s, 10, [&s](uint8_t* rdram, morvex_context*) {
            s.log.add("main start");
            // Priority 20 against main's 10, so starting it switches to it at once, before main's
            // next log line.
            const uint32_t high = s.create_thread(5, 20, [&s](uint8_t*, morvex_context*) { s.log.add("high runs"); });
            osStartThread(rdram, high);
            s.log.add("main resumed");
            // The ended thread stands in no queue and gave up its native side.
            EXPECT_EQ(thread_queue_peek(rdram, ultra::run_queue), s.idle_thread);
            // A zero context field shows the native side was released when its function returned.
            EXPECT_EQ(s.memory.u64(high + ultra::thread_context), 0u);
            s.finish();
        });
        EXPECT_THAT(s.log.entries(), ElementsAre("main start", "high runs", "main resumed"));
    });
}

TEST(GameThreads, OnlyAStrictlyHigherPriorityPreemptsAndEqualsRunLastInFirst) {
    expect_in_fresh_process([] {
        Scenario s;
        run_scenario(s, 10, [&s](uint8_t* rdram, morvex_context*) {
            auto logger = [&s](std::string name) { return [&s, name](uint8_t*, morvex_context*) { s.log.add(name); }; };
            // Same priority as main's 10, so starting either thread does not switch away.
            const uint32_t equal_a = s.create_thread(5, 10, logger("equal A"));
            const uint32_t equal_b = s.create_thread(6, 10, logger("equal B"));
            // Priority 11 is strictly higher, so it runs at once, ahead of the equal threads
            // already queued.
            const uint32_t higher = s.create_thread(7, 11, logger("higher"));
            osStartThread(rdram, equal_a);
            s.log.add("after starting A");
            osStartThread(rdram, equal_b);
            s.log.add("after starting B");
            osStartThread(rdram, higher);
            s.log.add("after starting higher");
            // Blocking hands over to the run queue: B went in after A at equal priority.
            const uint32_t never = s.create_queue(0, 1);
            // Priority 1 runs only after both equal threads, so finish() comes last.
            const uint32_t finisher = s.create_thread(8, 1, [&s](uint8_t*, morvex_context*) { s.finish(); });
            osStartThread(rdram, finisher);
            // main blocks for good on a queue nobody sends to, so only the finisher can end the
            // scenario.
            osRecvMesg(rdram, never, 0, ultra::mesg_block);
        });
        EXPECT_THAT(s.log.entries(), ElementsAre("after starting A", "after starting B", "higher",
                                                 "after starting higher", "equal B", "equal A"));
    });
}

TEST(GameThreads, StopAndDestroy) {
    expect_in_fresh_process([] {
        // Starts the background cleaner that frees ended contexts, which contexts_drop_to waits
        // for.
        init_thread_cleanup();
        Scenario s;
        run_scenario(s, 10, [&s](uint8_t* rdram, morvex_context*) {
            const uint32_t mq = s.create_queue(0, 2);
            // Priority 15 beats main, so it runs and blocks on mq before osStartThread returns.
            const uint32_t waiter = s.create_thread(20, 15, [&s, mq](uint8_t* rdram, morvex_context*) {
                s.log.add("waiter waits");
                osRecvMesg(rdram, mq, 0, ultra::mesg_block);
                s.log.add("waiter got a message");
            });
            osStartThread(rdram, waiter);
            EXPECT_EQ(s.memory.u32(mq + ultra::mq_receive_waiters), waiter);

            // Stopping a blocked thread leaves it on the queue's receive list and keeps its queue
            // link.
            osStopThread(rdram, waiter);
            EXPECT_EQ(s.memory.u32(mq + ultra::mq_receive_waiters), waiter);
            EXPECT_EQ(s.memory.u32(waiter + ultra::thread_queue), mq);
            s.log.add("stopping another thread changed nothing");

            // Destroying it unlinks it from the waiters and frees its context, so the next send
            // finds no receiver and the message stays queued.
            osDestroyThread(rdram, waiter);
            EXPECT_EQ(s.memory.u32(mq + ultra::mq_receive_waiters), 0u);
            EXPECT_EQ(s.memory.u64(waiter + ultra::thread_context), 0u);
            EXPECT_EQ(osSendMesg(rdram, mq, 1, 0), 0);
            EXPECT_EQ(s.memory.u32(mq + ultra::mq_valid_count), 1u);

            const uint32_t stopper = s.create_thread(21, 12, [&s](uint8_t* rdram, morvex_context*) {
                s.log.add("stopper stops itself");
                // 0 names the calling thread; stopping itself hands control back to main.
                osStopThread(rdram, 0);
                s.log.add("stopper restarted");
            });
            osStartThread(rdram, stopper);
            s.log.add("main runs while stopper is stopped");
            EXPECT_EQ(thread_queue_peek(rdram, ultra::run_queue), s.idle_thread);
            EXPECT_EQ(s.memory.u32(stopper + ultra::thread_queue), 0u);
            // Restarting resumes the stopper right after its osStopThread call, and its priority
            // 12 preempts main again.
            osStartThread(rdram, stopper);
            s.log.add("main after stopper ended");
            s.finish();
        });
        EXPECT_THAT(s.log.entries(),
                    ElementsAre("waiter waits", "stopping another thread changed nothing", "stopper stops itself",
                                "main runs while stopper is stopped", "stopper restarted", "main after stopper ended"));
        // Only the idle thread remains: the destroyed thread and the two whose
        // functions returned (main included) are joined and freed.
        EXPECT_TRUE(contexts_drop_to(1));
    });
}

TEST(GameThreads, DestroyingAThreadThatNeverRanFreesIt) {
    expect_in_fresh_process([] {
        init_thread_cleanup();
        Scenario s;
        run_scenario(s, 10, [&s](uint8_t* rdram, morvex_context*) {
            // Never started, so its body never runs; destroying it must still free its context.
            const uint32_t never = s.create_thread(30, 50, [&s](uint8_t*, morvex_context*) { s.log.add("ran"); });
            osDestroyThread(rdram, never);
            s.finish();
        });
        EXPECT_TRUE(contexts_drop_to(1));
        EXPECT_TRUE(s.log.entries().empty());
    });
}

TEST(GameThreads, DestroyingItselfHandsOverAndEndsTheThread) {
    expect_in_fresh_process([] {
        Scenario s;
        run_scenario(s, 10, [&s](uint8_t* rdram, morvex_context*) {
            const uint32_t doomed = s.create_thread(30, 50, [&s](uint8_t* rdram, morvex_context*) {
                s.log.add("doomed runs");
                // Self-destruction through id 0 does not return, so the second log line must never
                // appear.
                osDestroyThread(rdram, 0);
                s.log.add("doomed survived");
            });
            osStartThread(rdram, doomed);
            s.log.add("main resumed");
            EXPECT_EQ(s.memory.u64(doomed + ultra::thread_context), 0u);
            s.finish();
        });
        EXPECT_THAT(s.log.entries(), ElementsAre("doomed runs", "main resumed"));
    });
}

TEST(GameThreads, SettingPrioritiesReordersWaitersAndPreemptsTheCaller) {
    expect_in_fresh_process([] {
        Scenario s;
        run_scenario(s, 50, [&s](uint8_t* rdram, morvex_context*) {
            const uint32_t mq = s.create_queue(0, 4);
            std::vector<uint32_t> waiters;
            // All three priorities are below main's 50, so none runs until main lowers itself.
            for (int32_t priority : {5, 8, 12}) {
                waiters.push_back(
                    s.create_thread(priority, priority, [&s, mq, priority](uint8_t* rdram, morvex_context*) {
                        s.log.add("waiting " + std::to_string(priority));
                        // Guest address the received message is written to, read back through
                        // s.memory.
                        uint32_t got = 0x80300000u;
                        osRecvMesg(rdram, mq, got, ultra::mesg_block);
                        s.log.add(std::to_string(priority) + " got " + std::to_string(s.memory.u32(got)));
                    }));
                osStartThread(rdram, waiters.back());
            }
            // Lowering its own priority lets all three run until they block.
            osSetThreadPri(rdram, 0, 1);
            EXPECT_EQ(osGetThreadPri(rdram, 0), 1);
            auto receivers = [&] {
                std::vector<uint32_t> list;
                // Walks the receive list through each thread's first word, which links to the next
                // waiter; 0 ends the list.
                for (uint32_t t = s.memory.u32(mq + ultra::mq_receive_waiters); t != 0; t = s.memory.u32(t)) {
                    list.push_back(t);
                }
                return list;
            };
            // The threads ran and blocked in the order 12, 8, 5, and the list keeps the highest
            // priority first.
            EXPECT_THAT(receivers(), ElementsAre(waiters[2], waiters[1], waiters[0]));
            // Raising 5 to 10 places it between 12 and 8; next, raising 8 to 20 moves it to the
            // front.
            osSetThreadPri(rdram, waiters[0], 10);
            EXPECT_THAT(receivers(), ElementsAre(waiters[2], waiters[0], waiters[1]));
            osSetThreadPri(rdram, waiters[1], 20);
            EXPECT_THAT(receivers(), ElementsAre(waiters[1], waiters[2], waiters[0]));
            EXPECT_EQ(osGetThreadPri(rdram, waiters[1]), 20);
            // The id stays 8 after the priority change, so id and priority are kept apart.
            EXPECT_EQ(osGetThreadId(rdram, waiters[1]), 8);
            EXPECT_EQ(osGetThreadId(rdram, 0), 3);
            s.log.add("sending");
            for (uint32_t message = 1; message <= 3; message++) {
                // Each send wakes the head waiter, whose priority beats main's 1, so it logs
                // before the next send: 8 gets 1, 12 gets 2, 5 gets 3.
                osSendMesg(rdram, mq, message, ultra::mesg_block);
            }
            s.finish();
        });
        EXPECT_THAT(s.log.entries(),
                    ElementsAre("waiting 12", "waiting 8", "waiting 5", "sending", "8 got 1", "12 got 2", "5 got 3"));
    });
}

TEST(GameThreads, TheIdleLoopDeliversHostMessagesAndTheWokenThreadPreemptsIt) {
    expect_in_fresh_process([] {
        Scenario s;
        std::binary_semaphore waiting{0};
        s.boot(10, [&s, &waiting](uint8_t* rdram, morvex_context*) {
            const uint32_t mq = s.create_queue(0, 2);
            uint32_t got = 0x80300000u;
            // Released just before blocking; the sleep below gives the thread time to actually
            // wait, so that the idle loop is the one running.
            waiting.release();
            osRecvMesg(rdram, mq, got, ultra::mesg_block);
            s.log.add("received " + std::to_string(s.memory.u32(got)));
            osRecvMesg(rdram, mq, got, ultra::mesg_block);
            s.log.add("received " + std::to_string(s.memory.u32(got)));
            s.finish();
        });
        waiting.acquire();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A plain host thread, not a game thread, sends both messages.
        std::thread host([&s] {
            EXPECT_EQ(osSendMesg(s.rdram(), message_queues, 1234, ultra::mesg_block), 0);
            enqueue_external_message_src(message_queues, 5678, false, EventMessageSource::SP);
        });
        host.join();
        ASSERT_TRUE(s.wait_finished());
        EXPECT_THAT(s.log.entries(), ElementsAre("received 1234", "received 5678"));
    });
}

TEST(GameThreads, ABlockingCallWithNothingLeftToRunEndsTheProcess) {
    // Threadsafe style re-runs the test in a fresh child instead of forking a process that already
    // has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's only game thread blocks with no sender and nothing else runnable; the long sleep
    // keeps the child alive, so the exit has to come from the scheduler.
    EXPECT_EXIT(
        {
            Scenario s;
            const uint32_t lonely = s.create_thread(3, 10, [&s](uint8_t* rdram, morvex_context*) {
                osRecvMesg(rdram, s.create_queue(0, 1), 0, ultra::mesg_block);
            });
            set_main_thread();
            osStartThread(s.rdram(), lonely);
            std::this_thread::sleep_for(std::chrono::seconds(10));
        },
        testing::ExitedWithCode(1), "No threads left to run!\nExiting with exit status '1'");
}

std::vector<std::string> native_thread_names() {
    std::vector<std::string> names;
    // Linux lists each thread of the process under /proc/self/task, and each one's comm file holds
    // its name on one line.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

std::string name_by_id(const OSThread_t* thread) {
    // Id 19 gets a name longer than the 15 bytes a native thread name can hold.
    return thread->id == 19 ? "[Game] IRQMGR but longer" : "[Game] " + std::to_string(thread->id);
}

TEST(GameThreads, NativeNamesComeFromTheCallbackCutToFifteenBytes) {
    expect_in_fresh_process([] {
        Scenario s;
        const uint32_t plain = s.create_thread(42, 10, [](uint8_t*, morvex_context*) {});
        // The default name for id 123456 is cut to 15 bytes, leaving Game Thread 123.
        const uint32_t long_id = s.create_thread(123456, 10, [](uint8_t*, morvex_context*) {});
        const uint32_t accented = s.create_thread(7, 10, [](uint8_t*, morvex_context*) {});
        EXPECT_EQ(threads::get_game_thread_name(reinterpret_cast<const OSThread_t*>(s.memory.host(long_id))),
                  "Game Thread 123456");
        // Names come from this callback from here on.
        threads::set_callbacks({.get_game_thread_name = name_by_id});
        const uint32_t named = s.create_thread(19, 10, [](uint8_t*, morvex_context*) {});
        EXPECT_EQ(threads::get_game_thread_name(reinterpret_cast<const OSThread_t*>(s.memory.host(named))),
                  "[Game] IRQMGR but longer");
        // A name is never cut inside a UTF-8 sequence.
        std::thread([] {
            // The prefix is 12 bytes and each sequence is 2. A cut at 15 would split the second
            // sequence, so the name keeps 14 bytes.
            set_native_thread_name("Game Thread \xC3\xA9\xC3\xA9\xC3\xA9");
            EXPECT_THAT(native_thread_names(), testing::Contains("Game Thread \xC3\xA9"));
        }).join();
        // Names set when each thread was created: the default for 42, the cut long id, and the
        // callback name cut to 15 bytes.
        EXPECT_THAT(native_thread_names(),
                    testing::IsSupersetOf({"Game Thread 42", "Game Thread 123", "[Game] IRQMGR b"}));
        (void)plain;
        (void)accented;
    });
}

} // namespace
} // namespace tessavarine::test
