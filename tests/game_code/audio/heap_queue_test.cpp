// The audio heap, list links, the event queue and the byte copy.

#include <gtest/gtest.h>

#include <vector>

#include "audio_rig.h"
#include "game_audio/functions.h"
#include "game_audio/memory_map.h"

namespace quellmar::test {
namespace {

using namespace quellmar::audio;

// These are guest addresses for the heap record, the queue record, its item array and one event
// buffer. Items are 28 bytes, so the largest queue used here, 8 items, takes 224 bytes and ends
// well before the event buffer at 0x600.
constexpr uint32_t heap = 0x80390200u;
constexpr uint32_t queue = 0x80390300u;
constexpr uint32_t items = 0x80390400u;
constexpr uint32_t event = 0x80390600u;

// AudioRig supplies the guest memory and the way to call each audio routine, and the helpers below
// wrap those routines with this file's fixed addresses.
class AudioHeapAndQueue : public testing::Test, protected AudioRig {
protected:
    // Passes 0 for the first two arguments, then the heap record, count and size. The result is
    // the granted address, or 0 when the request, rounded up to 16 bytes, does not fit.
    uint32_t alloc(int32_t count, int32_t size) {
        return call(alHeapDBAlloc, {0, 0, heap, static_cast<uint32_t>(count), static_cast<uint32_t>(size)});
    }
    // Builds the queue record at `queue` over `count` items of the array at `items`. The free list
    // head is the record's first word and the pending list head its third, at queue+8.
    void new_queue(int32_t count) { call(alEvtqNew, {queue, items, static_cast<uint32_t>(count)}); }
    // Fills the one event buffer with the type and a tag word at offset 4, then posts it. The
    // pending list is read back from the queued items, not the buffer, so the buffer can be
    // rewritten for every post.
    void post(int16_t type, int32_t delta, uint32_t tag = 0) {
        write(rdram(), event, audio_event::type, type);
        memory.set_u32(event + 4, tag);
        call(alEvtqPostEvent, {queue, event, static_cast<uint32_t>(delta)});
    }
    // (type, delta) of the pending items in order.
    std::vector<std::pair<int16_t, int32_t>> pending() {
        std::vector<std::pair<int16_t, int32_t>> out;
        // Starts at the pending head at queue+8 and follows the next word at offset 0 until it is
        // 0. Each item holds its event from offset 0x0C, so the event's type is the halfword
        // there.
        for (uint32_t i = memory.u32(queue + 8); i != 0; i = memory.u32(i)) {
            out.emplace_back(static_cast<int16_t>(memory.u16(i + 0x0C)), read(rdram(), i, event_item::delta));
        }
        return out;
    }
    size_t free_items() {
        size_t n = 0;
        // Counts the free list from its head word at `queue` in the same way.
        for (uint32_t i = memory.u32(queue); i != 0; i = memory.u32(i)) n++;
        return n;
    }
};

// The base 0x80081AC8 is rounded up to 0x80081AD0. A one-byte request takes a whole 16-byte
// granule, moving cur at heap+4 from ...AD0 to ...AE0, while a zero count or zero size returns cur
// and leaves it where it was.
TEST_F(AudioHeapAndQueue, HeapAlignsItsBaseAndHandsOutSixteenByteGranules) {
    call(alHeapInit, {heap, 0x80081AC8u, 0x22A00u});
    EXPECT_EQ(memory.u32(heap), 0x80081AD0u);
    EXPECT_EQ(memory.u32(heap + 8), 0x22A00u) << "the length is kept as given";
    EXPECT_EQ(memory.u32(heap + 12), 0u);
    EXPECT_EQ(alloc(1, 1), 0x80081AD0u);
    EXPECT_EQ(memory.u32(heap + 4), 0x80081AE0u);
    EXPECT_EQ(alloc(0, 100), 0x80081AE0u) << "count 0 hands out cur and keeps it";
    EXPECT_EQ(alloc(7, 0), 0x80081AE0u);
    EXPECT_EQ(memory.u32(heap + 4), 0x80081AE0u);
}

// Of 0x100 bytes, 0xF0 leave 0x10. Then 0x11 rounds to 0x20 and fails, while 2 × 8 = 16 fills the
// last granule exactly, ending at 0x80200100, after which even one byte fails.
TEST_F(AudioHeapAndQueue, AllocationMayEndExactlyAtTheHeapsEnd) {
    call(alHeapInit, {heap, 0x80200000u, 0x100u});
    EXPECT_EQ(alloc(1, 0xF0), 0x80200000u);
    EXPECT_EQ(alloc(1, 0x11), 0u) << "one granule too many";
    EXPECT_EQ(memory.u32(heap + 4), 0x802000F0u) << "a failed allocation moves nothing";
    EXPECT_EQ(alloc(2, 8), 0x802000F0u);
    EXPECT_EQ(alloc(1, 1), 0u);
}

// Nodes keep next at offset 0 and prev at offset 4. alLink puts the node right after the one
// given, so linking a and then b behind head gives head → b → a.
TEST_F(AudioHeapAndQueue, LinksInsertBehindAndUnlinkLeavesTheNodesOwnFields) {
    const uint32_t head = 0x80390700u, a = 0x80390710u, b = 0x80390720u;
    // Zeroes the next and prev words of each node.
    for (uint32_t n : {head, a, b}) memory.set_u64(n, 0);
    call(alLink, {a, head});
    call(alLink, {b, head});
    EXPECT_EQ(memory.u32(head), b);
    EXPECT_EQ(memory.u32(b), a);
    EXPECT_EQ(memory.u32(b + 4), head);
    EXPECT_EQ(memory.u32(a + 4), b);
    call(alUnlink, {b});
    EXPECT_EQ(memory.u32(head), a);
    EXPECT_EQ(memory.u32(a + 4), head);
    EXPECT_EQ(memory.u32(b), a) << "the node keeps its links";
    // A node whose links are both 0 is unlinked without anything being written.
    const uint32_t lone = 0x80390730u;
    memory.set_u64(lone, 0);
    call(alUnlink, {lone});
    EXPECT_EQ(memory.u64(lone), 0u);
}

// With 28-byte items the free head is the third item, items + 56, so the array is pushed on in
// order and its last item ends up first.
TEST_F(AudioHeapAndQueue, NewQueueFreesItemsLastOfTheArrayFirst) {
    new_queue(3);
    EXPECT_EQ(memory.u32(queue), items + 2 * 28);
    EXPECT_EQ(free_items(), 3u);
    EXPECT_TRUE(pending().empty());
}

TEST_F(AudioHeapAndQueue, PostedDeltasAreKeptRelativeToTheEventBefore) {
    struct Case {
        const char* name;
        std::vector<std::pair<int16_t, int32_t>> posts;
        std::vector<std::pair<int16_t, int32_t>> expected;
    };
    // Deltas are stored relative to the item before. In the first case 2 at 50 goes first, 1 at
    // 100 keeps 100 − 50 = 50, and 3 at 100 goes behind it with 0. A delta of 0x7FFFFFFF lands
    // last with 0 and changes no other item.
    const Case cases[] = {
        {"equal times go behind", {{1, 100}, {2, 50}, {3, 100}}, {{2, 50}, {1, 50}, {3, 0}}},
        {"end of queue keeps the others", {{1, 10}, {2, 20}, {9, 0x7FFFFFFF}}, {{1, 10}, {2, 10}, {9, 0}}},
        {"earlier shortens the one behind", {{1, 30}, {2, 10}}, {{2, 10}, {1, 20}}},
    };
    for (const Case& c : cases) {
        // A fresh queue over the same item array for each case, so earlier cases leave nothing
        // behind.
        new_queue(8);
        for (auto [type, delta] : c.posts) post(type, delta);
        EXPECT_EQ(pending(), c.expected) << c.name;
    }
}

// With two items the third post finds no free item and is lost.
TEST_F(AudioHeapAndQueue, AFullQueueDropsTheEventAndAnEmptyOneReportsNone) {
    new_queue(2);
    post(1, 5);
    post(2, 5);
    post(3, 5);
    EXPECT_EQ(pending(), (std::vector<std::pair<int16_t, int32_t>>{{1, 5}, {2, 0}}));
    // alEvtqNextEvent copies the first pending event into `event`, returns its delta and puts the
    // item back on the free list. On an empty queue it returns 0 and sets the type to -1.
    EXPECT_EQ(call(alEvtqNextEvent, {queue, event}), 5u);
    EXPECT_EQ(memory.u16(event), 1u);
    EXPECT_EQ(call(alEvtqNextEvent, {queue, event}), 0u) << "the next delta is already relative";
    EXPECT_EQ(memory.u16(event), 2u);
    EXPECT_EQ(call(alEvtqNextEvent, {queue, event}), 0u);
    EXPECT_EQ(static_cast<int16_t>(memory.u16(event)), -1);
    EXPECT_EQ(free_items(), 2u);
}

// Absolute times 10, 30 and 60 are stored as 10, 20 and 30. Removing type 4 adds its 10 to the
// next item, giving 5 at 30 and 6 at 30, and frees one item: 8 − 3 + 1 = 6.
TEST_F(AudioHeapAndQueue, FlushingATypeHandsItsTimeToTheNextEvent) {
    new_queue(8);
    post(4, 10);
    post(5, 30);
    post(6, 60);
    call(alEvtqFlushType, {queue, 4});
    EXPECT_EQ(pending(), (std::vector<std::pair<int16_t, int32_t>>{{5, 30}, {6, 30}}));
    EXPECT_EQ(free_items(), 6u);
    // alEvtqFlush puts every pending item back on the free list.
    call(alEvtqFlush, {queue});
    EXPECT_TRUE(pending().empty());
    EXPECT_EQ(free_items(), 8u);
}

// A length of 0 or −4 writes nothing, so the 8 bytes at `to` still read 0.
TEST_F(AudioHeapAndQueue, CopyGoesByteByByteAndSkipsNonPositiveLengths) {
    const uint32_t from = 0x80390800u, to = 0x80390900u;
    for (uint32_t i = 0; i < 8; i++) memory.set_u8(from + i, static_cast<uint8_t>(0xA0 + i));
    for (int32_t length : {0, -4}) {
        call(alCopy, {from, to, static_cast<uint32_t>(length)});
        EXPECT_EQ(memory.u64(to), 0u) << length;
    }
    // Five bytes from from+1 go to to+3 through to+7. Reading 9 bytes checks that the three bytes
    // before and the one after stay 0.
    call(alCopy, {from + 1, to + 3, 5});
    std::vector<uint8_t> got(9);
    memory.read_bytes(to, got);
    EXPECT_EQ(got, (std::vector<uint8_t>{0, 0, 0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0}));
}

} // namespace
} // namespace quellmar::test
