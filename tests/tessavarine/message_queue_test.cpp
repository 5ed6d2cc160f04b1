/*
 * Tests the guest message queues kept in emulated memory: creation, the ring buffer's send, jam
 * and receive rules, the per-source policy for messages posted from host threads, and blocking
 * between game threads. After set_main_thread, calls from the boot thread take the game-thread
 * path without blocking, so most rules are checked directly on the record words and slots.
 * Messages posted from other threads are held until the next queue call on a game thread. There
 * the message queue control decides whether a message that finds its queue full is kept for later
 * or dropped. Tests that change process-wide state run in a fresh process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "morvex_test/game_thread_harness.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"

namespace tessavarine::test {
namespace {

using testing::ElementsAre;

// Guest word that each receive writes its message to.
constexpr uint32_t received = 0x80300000u;

// The queue's six words and its message slots, to show a call left it alone.
std::vector<uint32_t> queue_image(const morvex::test::Rdram& rdram, uint32_t mq) {
    // Snapshot of the six record words followed by capacity slots, read through the array pointer
    // the record holds, so a comparison covers everything a call could write.
    std::vector<uint32_t> image;
    for (uint32_t offset = 0; offset < 0x18; offset += 4) {
        image.push_back(rdram.u32(mq + offset));
    }
    const uint32_t messages = rdram.u32(mq + ultra::mq_messages);
    for (uint32_t i = 0; i < rdram.u32(mq + ultra::mq_capacity); i++) {
        image.push_back(rdram.u32(messages + 4 * i));
    }
    return image;
}

// Queue calls made from the thread that boots the game take the game-thread
// path without blocking, which is enough to see the ring buffer's rules.
class QueueRules : public testing::Test {
protected:
    void SetUp() override { set_main_thread(); }
    Scenario s;
    // Declared after s, so s is built first and its memory exists when this pointer is taken.
    uint8_t* rdram = s.rdram();
};

TEST_F(QueueRules, CreateSetsCapacityAndArrayAndClearsTheRest) {
    // Dirty words where queue 0 will sit show that create clears them itself.
    s.memory.set_u32(message_queues + ultra::mq_valid_count, 7);
    s.memory.set_u32(message_queues + ultra::mq_receive_waiters, 0x80001234u);
    const uint32_t mq = s.create_queue(0, 3);
    // Word four holds the capacity 3 and word five the array address; the other four record words
    // read 0.
    EXPECT_THAT(queue_image(s.memory, mq), ElementsAre(0u, 0u, 0u, 0u, 3u, message_arrays, 0u, 0u, 0u));
}

TEST_F(QueueRules, JamGoesInFrontOfTheFirstMessage) {
    const uint32_t mq = s.create_queue(0, 2);
    // One message waits in slot 1, so the jam must step back to slot 0.
    s.memory.set_u32(mq + ultra::mq_first, 1);
    s.memory.set_u32(mq + ultra::mq_valid_count, 1);
    s.memory.set_u32(message_arrays + 4, 0xAAAAu);
    // Jam writes slot (first - 1) mod capacity = 0, makes that slot first and raises the count to
    // 2.
    EXPECT_EQ(osJamMesg(rdram, mq, 0xBBBBu, 0), 0);
    EXPECT_EQ(s.memory.u32(message_arrays), 0xBBBBu);
    EXPECT_EQ(s.memory.u32(mq + ultra::mq_first), 0u);
    EXPECT_EQ(s.memory.u32(mq + ultra::mq_valid_count), 2u);
    // Receive starts from first, so the jammed message comes out before the one already waiting.
    EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), 0);
    EXPECT_EQ(s.memory.u32(received), 0xBBBBu);
    EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), 0);
    EXPECT_EQ(s.memory.u32(received), 0xAAAAu);
}

TEST_F(QueueRules, SendsWrapAroundTheRingInOrder) {
    const uint32_t mq = s.create_queue(0, 3);
    std::vector<uint32_t> got;
    // Two sends and two receives per round move first from 0 to 2 to 1. Round 1 writes slots 2 and
    // 0, round 2 writes slots 1 and 2, and the order holds across the wrap.
    for (uint32_t round = 0; round < 3; round++) {
        EXPECT_EQ(osSendMesg(rdram, mq, 10 * round + 1, 0), 0);
        EXPECT_EQ(osSendMesg(rdram, mq, 10 * round + 2, 0), 0);
        for (int i = 0; i < 2; i++) {
            EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), 0);
            got.push_back(s.memory.u32(received));
        }
    }
    EXPECT_THAT(got, ElementsAre(1u, 2u, 11u, 12u, 21u, 22u));
}

TEST_F(QueueRules, FullAndEmptyQueuesRefuseWithoutBlockingUnlessTheFlagIsOne) {
    const uint32_t mq = s.create_queue(0, 2);
    // Only a flag of 1 waits; 0, 2 and -1 all return -1 at once from an empty queue.
    for (int32_t flag : {0, 2, -1}) {
        EXPECT_EQ(osRecvMesg(rdram, mq, received, flag), -1) << flag;
    }
    osSendMesg(rdram, mq, 1, 0);
    osSendMesg(rdram, mq, 2, 0);
    // A failed send or jam must leave the record and slots exactly as this snapshot holds them.
    const auto full = queue_image(s.memory, mq);
    for (int32_t flag : {0, 2, -1}) {
        EXPECT_EQ(osSendMesg(rdram, mq, 3, flag), -1) << flag;
        EXPECT_EQ(osJamMesg(rdram, mq, 3, flag), -1) << flag;
        EXPECT_EQ(queue_image(s.memory, mq), full);
    }
}

TEST_F(QueueRules, ReceiveWithoutATargetConsumesTheMessage) {
    const uint32_t mq = s.create_queue(0, 2);
    s.memory.set_u32(received, 0x5555u);
    osSendMesg(rdram, mq, 1, 0);
    osSendMesg(rdram, mq, 2, 0);
    // A target of 0 still removes message 1, and the word at received keeps 0x5555.
    EXPECT_EQ(osRecvMesg(rdram, mq, 0, 0), 0);
    EXPECT_EQ(s.memory.u32(received), 0x5555u);
    EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), 0);
    EXPECT_EQ(s.memory.u32(received), 2u);
}

// Timer, SP, SI and DP keep a message that finds its queue full; AI, VI and PI
// drop it (the shell's policy).
const MessageQueueControl shell_policy{
    .requeue_timer = true, .requeue_sp = true, .requeue_si = true, .requeue_dp = true};

TEST(ExternalMessages, EachSourceIsKeptOrDroppedWhenItsQueueIsFull) {
    // A fresh process keeps the policy and the main-thread setting from reaching other tests.
    expect_in_fresh_process([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        set_main_thread();
        set_message_queue_control(shell_policy);
        struct Row {
            EventMessageSource source;
            bool kept;
        };
        const std::array rows{Row{EventMessageSource::Timer, true}, Row{EventMessageSource::SP, true},
                              Row{EventMessageSource::SI, true},    Row{EventMessageSource::AI, false},
                              Row{EventMessageSource::VI, false},   Row{EventMessageSource::PI, false},
                              Row{EventMessageSource::DP, true}};
        for (uint32_t i = 0; i < rows.size(); i++) {
            // Each source gets its own capacity-1 queue, filled by one send so the posted message
            // finds it full.
            const uint32_t mq = s.create_queue(i, 1);
            osSendMesg(rdram, mq, 100, 0);
            // Posting from a separate host thread takes the external path, and join makes sure the
            // message is pending before the receives.
            std::thread([mq, i, &rows] { enqueue_external_message_src(mq, 200 + i, false, rows[i].source); }).join();
            // The first receive drains while the queue is still full.
            EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), 0);
            EXPECT_EQ(s.memory.u32(received), 100u);
            // A kept message is requeued once room appears and comes out second. A dropped one
            // leaves the queue empty, so receive returns -1.
            EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), rows[i].kept ? 0 : -1) << "source " << i;
            if (rows[i].kept) {
                EXPECT_EQ(s.memory.u32(received), 200 + i);
            }
        }
    });
}

TEST(ExternalMessages, KeptMessagesStayInOrderAndDroppedOnesAreGone) {
    expect_in_fresh_process([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        set_main_thread();
        set_message_queue_control(shell_policy);
        const uint32_t vi = s.create_queue(0, 1);
        const uint32_t sp = s.create_queue(1, 1);
        // Both capacity-1 queues start full, so every posted message finds its queue full.
        osSendMesg(rdram, vi, 1, 0);
        osSendMesg(rdram, sp, 9, 0);
        std::thread([vi, sp] {
            enqueue_external_message_src(vi, 2, false, EventMessageSource::VI);
            enqueue_external_message_src(vi, 3, false, EventMessageSource::VI);
            enqueue_external_message_src(sp, 10, false, EventMessageSource::SP);
            enqueue_external_message_src(sp, 11, false, EventMessageSource::SP);
        }).join();
        std::vector<int32_t> got;
        for (int i = 0; i < 3; i++) {
            // -1 marks a failed receive in the log. VI yields 1 and then nothing; SP yields 9, 10
            // and 11 in send order and then nothing.
            got.push_back(osRecvMesg(rdram, vi, received, 0) == 0 ? static_cast<int32_t>(s.memory.u32(received)) : -1);
        }
        for (int i = 0; i < 4; i++) {
            got.push_back(osRecvMesg(rdram, sp, received, 0) == 0 ? static_cast<int32_t>(s.memory.u32(received)) : -1);
        }
        EXPECT_THAT(got, ElementsAre(1, -1, -1, 9, 10, 11, -1));
    });
}

TEST(ExternalMessages, SendsFromOtherThreadsAreQueuedAndDeliveredAtTheNextCall) {
    expect_in_fresh_process([] {
        Scenario s;
        uint8_t* rdram = s.rdram();
        const uint32_t mq = s.create_queue(0, 1);
        osSendMesg(rdram, mq, 1, 0); // this thread is not a game thread yet
        // The send is held rather than written, so the count stays 0.
        EXPECT_EQ(s.memory.u32(mq + ultra::mq_valid_count), 0u);
        // The jam is held the same way, behind the send.
        osJamMesg(rdram, mq, 2, 0);
        set_main_thread();
        // Delivered in order, the jam in front; the second finds the queue full
        // and, sent from a host thread, is not kept.
        EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), 0);
        EXPECT_EQ(s.memory.u32(received), 1u);
        EXPECT_EQ(osRecvMesg(rdram, mq, received, 0), -1);
    });
}

TEST(MessageQueues, AFullQueueBlocksTheSenderUntilAReceiveMakesRoom) {
    expect_in_fresh_process([] {
        Scenario s;
        // The boot function runs as a game thread, and the receiver is created and started from
        // inside it.
        s.boot(10, [&s](uint8_t* rdram, morvex_context*) {
            const uint32_t mq = s.create_queue(0, 1);
            const uint32_t receiver = s.create_thread(4, 5, [&s, mq](uint8_t* rdram, morvex_context*) {
                for (int i = 0; i < 3; i++) {
                    // Blocking receive: the receiver waits while the queue is empty.
                    osRecvMesg(rdram, mq, received, ultra::mesg_block);
                    s.log.add("receiver got " + std::to_string(s.memory.u32(received)));
                }
                s.finish();
            });
            osStartThread(rdram, receiver);
            // Blocking sends into a capacity-1 queue. Send 1 fills it, and sends 2 and 3 each wait
            // until the receiver takes a message. The log shows the woken sender writing its line
            // before the receiver writes its own.
            for (uint32_t message = 1; message <= 3; message++) {
                s.log.add("send " + std::to_string(message) + " -> " +
                          std::to_string(osSendMesg(rdram, mq, message, ultra::mesg_block)));
            }
            const auto before = queue_image(s.memory, mq);
            // A non-blocking send to the full queue returns -1 and changes neither the record nor
            // the slots.
            s.log.add("send 4 -> " + std::to_string(osSendMesg(rdram, mq, 4, 0)));
            EXPECT_EQ(queue_image(s.memory, mq), before);
            // Blocking on a fresh, empty queue that nothing sends to lets the receiver make its
            // last two receives and finish.
            osRecvMesg(rdram, s.create_queue(1, 1), 0, ultra::mesg_block);
        });
        ASSERT_TRUE(s.wait_finished());
        EXPECT_THAT(s.log.entries(), ElementsAre("send 1 -> 0", "send 2 -> 0", "receiver got 1", "send 3 -> 0",
                                                 "send 4 -> -1", "receiver got 2", "receiver got 3"));
    });
}

TEST(MessageQueues, CountHelpersReadTheQueueRecord) {
    morvex::test::Rdram rdram;
    osCreateMesgQueue(rdram.base(), message_queues, message_arrays, 2);
    // The macros read the record straight from host memory, without any queue call.
    const auto* mq = reinterpret_cast<const OSMesgQueue*>(rdram.host(message_queues));
    EXPECT_TRUE(MQ_IS_EMPTY(mq));
    // Writing a count of 2 into a capacity-2 queue makes it full without sending anything.
    rdram.set_u32(message_queues + ultra::mq_valid_count, 2);
    EXPECT_EQ(MQ_GET_COUNT(mq), 2);
    EXPECT_TRUE(MQ_IS_FULL(mq));
    EXPECT_FALSE(MQ_IS_EMPTY(mq));
}

} // namespace
} // namespace tessavarine::test
