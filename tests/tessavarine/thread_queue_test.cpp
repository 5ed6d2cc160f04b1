/*
 * Tests the priority thread queues kept in emulated memory. Insert places a record by its priority
 * word, peek and pop take the head, remove unlinks a record from anywhere in a queue, and each
 * record's queue word names the queue that holds it. The parameterized test runs each case on both
 * the run queue and a send-waiting head word and checks the pop order. The other tests check that
 * pop leaves the popped record's link word as it was, and that remove returns false for a record
 * its queue does not hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "morvex_test/guest_memory.h"
#include "tessavarine/threads.h"

namespace tessavarine {
namespace {

// Base of the thread records; record() spaces them 0x40 apart.
constexpr uint32_t records = 0x80100000u;
constexpr uint32_t waiting_list = 0x80200004u; // a queue's send-waiting head word

// For example, record(2) is 0x80100000 + 2 * 0x40 = 0x80100080.
uint32_t record(int index) { return records + static_cast<uint32_t>(index) * 0x40; }

struct InsertCase {
    const char* name;
    std::vector<int32_t> priorities; // thread i has priority priorities[i], inserted in order
    // Record indices in the order the pops must return them.
    std::vector<int> pop_order;
};

void PrintTo(const InsertCase& row, std::ostream* out) { *out << row.name; }

class ThreadQueueOrder : public testing::TestWithParam<InsertCase> {};

TEST_P(ThreadQueueOrder, PopsByPriorityAndLastInsertedFirstAmongEquals) {
    morvex::test::Rdram rdram;
    for (uint32_t queue : {ultra::run_queue, waiting_list}) {
        const auto& param = GetParam();
        for (size_t i = 0; i < param.priorities.size(); i++) {
            rdram.set_u32(record(static_cast<int>(i)) + ultra::thread_priority,
                          static_cast<uint32_t>(param.priorities[i]));
            thread_queue_insert(rdram.base(), queue, record(static_cast<int>(i)));
            // Insertion stores the queue's head address in the record's queue word; pop below
            // clears it to 0.
            EXPECT_EQ(rdram.u32(record(static_cast<int>(i)) + ultra::thread_queue), queue);
        }
        std::vector<int> popped;
        while (!thread_queue_empty(rdram.base(), queue)) {
            const uint32_t head = thread_queue_peek(rdram.base(), queue);
            const uint32_t thread = thread_queue_pop(rdram.base(), queue);
            EXPECT_EQ(thread, head);
            EXPECT_EQ(rdram.u32(thread + ultra::thread_queue), 0u);
            // Turns the address back into an index, e.g. (0x80100080 - 0x80100000) / 0x40 = 2.
            popped.push_back(static_cast<int>((thread - records) / 0x40));
        }
        EXPECT_EQ(popped, param.pop_order) << param.name << " queue " << std::hex << queue;
    }
}

// In "mixed", {5,10,5,20,10} pops 3 (priority 20), then 4 before 1 (both 10, last inserted first),
// then 2 before 0 (both 5).
INSTANTIATE_TEST_SUITE_P(Cases, ThreadQueueOrder,
                         testing::Values(InsertCase{"equal priorities come out last-in first", {10, 10}, {1, 0}},
                                         InsertCase{"higher first", {5, 20, 10}, {1, 2, 0}},
                                         InsertCase{"mixed", {5, 10, 5, 20, 10}, {3, 4, 1, 2, 0}},
                                         InsertCase{"negative priorities", {-1, 0, -5}, {1, 0, 2}},
                                         InsertCase{"single", {7}, {0}}),
                         [](const testing::TestParamInfo<InsertCase>& info) {
                             // Test names use the index because gtest allows only letters, digits
                             // and underscores in names, and the case names contain spaces.
                             return "case" + std::to_string(info.index);
                         });

TEST(ThreadQueue, PopLeavesTheLinkWordAsItWas) {
    morvex::test::Rdram rdram;
    rdram.set_u32(record(0) + ultra::thread_priority, 9);
    rdram.set_u32(record(1) + ultra::thread_priority, 3);
    thread_queue_insert(rdram.base(), waiting_list, record(1));
    thread_queue_insert(rdram.base(), waiting_list, record(0));
    // The first word of a record links to the next record: record 0 (priority 9) sits ahead of
    // record 1 (priority 3).
    EXPECT_EQ(rdram.u32(record(0)), record(1));
    EXPECT_EQ(thread_queue_pop(rdram.base(), waiting_list), record(0));
    EXPECT_EQ(rdram.u32(record(0)), record(1));
    EXPECT_EQ(rdram.u32(waiting_list), record(1));
}

TEST(ThreadQueue, RemoveUnlinksAnywhereAndRefusesWhatIsNotThere) {
    morvex::test::Rdram rdram;
    for (int i = 0; i < 4; i++) {
        // Priorities 40, 30, 20 and 10 put the queue in the order 0, 1, 2, 3.
        rdram.set_u32(record(i) + ultra::thread_priority, static_cast<uint32_t>(40 - i * 10));
        thread_queue_insert(rdram.base(), waiting_list, record(i));
    }
    // Head address 0 names no queue, so nothing is removed.
    EXPECT_FALSE(thread_queue_remove(rdram.base(), 0, record(1)));
    EXPECT_TRUE(thread_queue_remove(rdram.base(), waiting_list, record(2)));  // middle
    EXPECT_FALSE(thread_queue_remove(rdram.base(), waiting_list, record(2))); // already gone
    EXPECT_TRUE(thread_queue_remove(rdram.base(), waiting_list, record(0)));  // head
    EXPECT_TRUE(thread_queue_remove(rdram.base(), waiting_list, record(3)));  // tail
    EXPECT_EQ(thread_queue_pop(rdram.base(), waiting_list), record(1));
    EXPECT_TRUE(thread_queue_empty(rdram.base(), waiting_list));
    // Record 1 was only ever in the waiting list, and it has been popped from there.
    EXPECT_FALSE(thread_queue_remove(rdram.base(), ultra::run_queue, record(1)));
}

} // namespace
} // namespace tessavarine
