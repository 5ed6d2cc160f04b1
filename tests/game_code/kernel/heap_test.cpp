/*
 * Drives the guest heap allocator through its exported routines on a test RDRAM and checks chunk
 * headers, the free and used lists and the byte counters by reading memory directly. The fixture's
 * call passes 32-bit arguments in order and returns the 32-bit result, and init must write
 * heap_start before initialize_memory_heap builds the heap from it. chunk and free_list_of build
 * free lists by hand that the allocator would take many calls to reach. Every header is 24 bytes
 * and sits directly below its block, so the tests find it at block - 24.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "morvex/overlays.h"
#include "morvex_test/guest_memory.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;

// Bounds of the default heap: 0x803A3100 - 0x80164900 = 0x23E800 bytes, the first header included.
constexpr uint32_t standard_start = 0x80164900u;
constexpr uint32_t standard_end = 0x803A3100u;
// Value a live header holds in heap_chunk::magic; freeing zeroes it, and heap_check reports 0 once
// a used header loses it.
constexpr uint32_t magic = 0xABCD6789u;

class GameHeap : public testing::Test {
protected:
    // Arguments go through CallArguments in the order given, then the guest function runs on this
    // fixture's memory and context and its result is read back as 32 bits.
    uint32_t call(morvex_func_t* function, std::initializer_list<uint32_t> args = {}) {
        CallArguments arguments(rdram(), ctx.get());
        for (uint32_t arg : args) arguments.u32(arg);
        function(rdram(), ctx.get());
        return result_u32(ctx.get());
    }
    uint8_t* rdram() { return memory.base(); }
    // heap_start has to hold the start before initialize_memory_heap runs, because the first chunk
    // is built from it.
    void init(uint32_t start = standard_start) {
        memory.set_u32(heap_start.address, start);
        call(initialize_memory_heap);
    }
    uint32_t field(uint32_t header, Field<uint32_t> f) { return read(rdram(), header, f); }
    std::vector<uint32_t> list(Global<uint32_t> head) {
        std::vector<uint32_t> chunks;
        // Follows heap_chunk::next from the head global until a zero link, so the vector lists
        // headers, not blocks.
        for (uint32_t c = read(rdram(), head); c != 0; c = field(c, heap_chunk::next)) chunks.push_back(c);
        return chunks;
    }
    // A chunk header written straight into RDRAM (for lists the allocator would
    // take many steps to reach).
    void chunk(uint32_t header, uint32_t end, bool free) {
        // Flags 1 marks the chunk free, as mem_free leaves it; next and prev start at zero, so the
        // chunk stays unlinked until free_list_of links it.
        write(rdram(), header, heap_chunk::flags, free ? 1 : 0);
        write(rdram(), header, heap_chunk::end, end);
        write(rdram(), header, heap_chunk::magic, magic);
        write(rdram(), header, heap_chunk::next, 0);
        write(rdram(), header, heap_chunk::prev, 0);
    }
    void free_list_of(std::initializer_list<uint32_t> headers) {
        // The old list, including init's starting chunk, is dropped so that only the given chunks
        // can be chosen.
        write(rdram(), free_list, 0);
        std::vector<uint32_t> order(headers);
        // Linked last to first because heap_link puts a chunk at the head of the list, as
        // mem_free's result further down also shows; the list then reads in the order given.
        for (auto it = order.rbegin(); it != order.rend(); ++it) call(heap_link, {*it, free_list.address});
    }

    morvex::test::Rdram memory;
    std::unique_ptr<morvex_context> ctx = morvex::test::make_context();
};

TEST_F(GameHeap, StartsAsOneFreeChunkUpToItsEnd) {
    init();
    EXPECT_EQ(list(free_list), std::vector<uint32_t>{standard_start});
    EXPECT_EQ(field(standard_start, heap_chunk::end), standard_end);
    EXPECT_EQ(field(standard_start, heap_chunk::magic), magic);
    // The starting chunk spans all 0x23E800 bytes less its own 24-byte header.
    EXPECT_EQ(memory.u32(free_bytes.address), standard_end - standard_start - 24);
    EXPECT_EQ(memory.u32(used_bytes.address), 0u);
    // An unaligned start: the end is start + 0x23E806 rounded down to 8, here 0x8043E80A & ~7 =
    // 0x8043E808; the same formula turns standard_start into standard_end.
    init(0x80200004u);
    EXPECT_EQ(field(0x80200004u, heap_chunk::end), (0x80200004u + 0x23E806u) & ~7u);
}

TEST_F(GameHeap, BlocksAreCarvedFromTheTopInSixteenByteSteps) {
    init();
    // Requests round up to 16 and come off the top of the free chunk, so 1 byte uses 16 with its
    // 24-byte header just below.
    const uint32_t block = call(mem_alloc, {1});
    EXPECT_EQ(block, standard_end - 16) << "1 byte takes 16 bytes";
    EXPECT_EQ(ctx->r2, morvex::sign_extend_32(block));
    EXPECT_EQ(field(block - 24, heap_chunk::end), standard_end);
    EXPECT_EQ(field(standard_start, heap_chunk::end), standard_end - 16 - 24) << "plus a 24-byte header";
    EXPECT_EQ(list(used_list), std::vector<uint32_t>{block - 24});
    EXPECT_EQ(memory.u32(used_bytes.address), 1u) << "the statistic counts the size asked for";
    // A zero-byte request gives 0 rather than a block.
    EXPECT_EQ(call(mem_alloc, {0}), 0u);
    // 17 rounds up to 32, so the second block lies one header and 32 bytes below the first: block
    // - 24 - 32.
    const uint32_t second = call(do_mem_alloc, {17});
    EXPECT_EQ(second, block - 24 - 32);
    EXPECT_EQ(call(heap_check), 1u);
    // Spoiling one used header's magic is enough to make heap_check report 0.
    write(rdram(), second - 24, heap_chunk::magic, 0);
    EXPECT_EQ(call(heap_check), 0u);
}

TEST_F(GameHeap, BestFitSkipsChunksWithoutRoomForAHeader) {
    init();
    // need = 64: a chunk of exactly need + 24 is neither split nor taken; of two
    // equal best chunks the one nearer the list head wins.
    chunk(0x80200000u, 0x80200000u + 24 + 88, true);  // usable 88 = need + 24
    chunk(0x80201000u, 0x80201000u + 24 + 200, true); // usable 200
    chunk(0x80202000u, 0x80202000u + 24 + 200, true); // usable 200
    // The list reads 88, then the 200 at 0x80202000, then the 200 at 0x80201000; the two 200s tie,
    // and the one nearer the head is split.
    free_list_of({0x80200000u, 0x80202000u, 0x80201000u});
    // Cleared so that a failed search here cannot fall back to merging.
    write(rdram(), merge_needed, 0);
    // The split takes need bytes from the chosen chunk's top, 0x80202000 + 224 - 64, and the chunk
    // keeps the rest less one new header.
    EXPECT_EQ(call(mem_alloc, {64}), 0x80202000u + 24 + 200 - 64);
    EXPECT_EQ(field(0x80202000u, heap_chunk::end), 0x80202000u + 24 + 200 - 64 - 24);
    EXPECT_EQ(field(0x80200000u, heap_chunk::end), 0x80200000u + 24 + 88);
    EXPECT_EQ(field(0x80201000u, heap_chunk::end), 0x80201000u + 24 + 200);

    // An exact fit is taken whole, at once.
    chunk(0x80203000u, 0x80203000u + 24 + 48, true);
    free_list_of({0x80201000u, 0x80203000u});
    // 40 rounds to 48, which equals the chunk's usable bytes, so the whole chunk goes out and its
    // block starts right after the header.
    EXPECT_EQ(call(mem_alloc, {40}), 0x80203000u + 24);
    EXPECT_EQ(field(0x80203000u, heap_chunk::flags), 0u);
    EXPECT_EQ(list(free_list), std::vector<uint32_t>{0x80201000u});
}

TEST_F(GameHeap, AFailedSearchMergesFreedNeighboursOnceAndRetries) {
    init();
    // Two adjacent free chunks of 64 usable bytes each; 100 bytes (need 112)
    // fit neither alone but fit the two together.
    chunk(0x80200000u, 0x80200058u, true);
    chunk(0x80200058u, 0x802000B0u, true);
    free_list_of({0x80200000u, 0x80200058u});
    // With merge_needed set, the failed search joins the two into one chunk of 0xB0 - 24 = 152
    // usable bytes, enough for 112 plus a new header, and the block comes from its top.
    write(rdram(), merge_needed, 1);
    const uint32_t used_before = memory.u32(used_bytes.address);
    EXPECT_EQ(call(mem_alloc, {100}), 0x802000B0u - 112);
    // The retry clears the byte, so a later failure will not merge again.
    EXPECT_EQ(memory.u8(merge_needed.address), 0u);
    EXPECT_EQ(field(0x80200000u, heap_chunk::end), 0x802000B0u - 112 - 24);
    EXPECT_EQ(memory.u32(used_bytes.address), used_before + 100) << "counted once over the retry";

    // Without the merge-needed byte there is no second search.
    chunk(0x80300000u, 0x80300058u, true);
    chunk(0x80300058u, 0x803000B0u, true);
    free_list_of({0x80300000u, 0x80300058u});
    write(rdram(), merge_needed, 0);
    EXPECT_EQ(call(mem_alloc, {100}), 0u);
}

TEST_F(GameHeap, FreedBlocksGoToTheFreeListAndAskForAMerge) {
    init();
    const uint32_t a = call(mem_alloc, {32});
    const uint32_t b = call(mem_alloc, {32});
    // Freeing zeroes the magic, sets the free flag, puts the header at the head of the free list,
    // subtracts the 32 bytes from used_bytes and sets merge_needed.
    call(mem_free, {a});
    EXPECT_EQ(memory.u8(merge_needed.address), 1u);
    EXPECT_EQ(field(a - 24, heap_chunk::flags), 1u);
    EXPECT_EQ(field(a - 24, heap_chunk::magic), 0u);
    EXPECT_EQ(list(free_list), (std::vector<uint32_t>{a - 24, standard_start}));
    EXPECT_EQ(list(used_list), std::vector<uint32_t>{b - 24});
    EXPECT_EQ(memory.u32(used_bytes.address), 32u);
    call(mem_free, {b});
    // a, b and the starting chunk lie next to each other in memory, so the merge joins all three
    // back into one chunk.
    call(heap_merge_chunks);
    EXPECT_EQ(list(free_list), std::vector<uint32_t>{standard_start}) << "everything joins back into one chunk";
    EXPECT_EQ(field(standard_start, heap_chunk::end), standard_end);
}

// What a move callback saw: (new, old, argument) and the slot's block then.
std::vector<std::vector<uint32_t>> moves;

// Called as a guest function; it stores the three values passed and the block address at offset 4
// of the 16-byte slot entry named by the third value, read at call time, before compaction updates
// that entry.
void record_move(uint8_t* rdram, morvex_context* ctx) {
    moves.push_back({a0(ctx), a1(ctx), a2(ctx), read_u32(rdram, mem_slots.address + 16 * a2(ctx) + 4)});
}

TEST_F(GameHeap, CompactionPacksSlotBlocksAgainstTheTopInOrder) {
    init();
    // record_move answers guest calls to 0x80700000, the address heap_set_move_callback is given
    // below.
    morvex::overlays::add_loaded_function(static_cast<int32_t>(0x80700000u), record_move);
    // Zeroed so that the first three slots come out as 0, 1 and 2.
    memory.set_u32(slots_handed_out.address, 0);
    const uint32_t s0 = call(mem_alloc_slot, {100});
    const uint32_t plain_a = call(mem_alloc, {500});
    const uint32_t s1 = call(mem_alloc_slot, {200});
    call(mem_alloc, {48});
    const uint32_t s2 = call(mem_alloc_slot, {64});
    ASSERT_EQ((std::vector<uint32_t>{s0, s1, s2}), (std::vector<uint32_t>{0, 1, 2}));
    // Slots 0 and 2 get record_move, each with its own number as the argument so the callback
    // reads the right entry; slot 1 gets none.
    call(heap_set_move_callback, {0, 0x80700000u, 0});
    call(heap_set_move_callback, {2, 0x80700000u, 2});
    std::vector<uint32_t> old_blocks;
    for (uint32_t slot = 0; slot < 3; slot++) {
        const uint32_t block = memory.u32(mem_slots.address + 16 * slot + 4);
        old_blocks.push_back(block);
        // The first 64 bytes of each block get a pattern unique to its slot, which shows after
        // compaction whether the contents moved with the block.
        for (uint32_t i = 0; i < 64; i += 4) memory.set_u32(block + i, 0x10000000u * (slot + 1) + i);
    }
    // Slot 2 starts below the 500-byte plain block, so compaction has to move it up past that
    // freed space.
    ASSERT_LT(old_blocks[2], plain_a);

    moves.clear();
    call(reset_and_compact_heap);

    // Slot 0 stays at the top; 1 and 2 slide up under it.
    const uint32_t size0 = 112, size1 = 208, size2 = 64;
    // Packed down from standard_end in slot order, each block below the previous one's header:
    // slot 0 at end - 112, slot 1 another 24 + 208 lower, slot 2 another 24 + 64 lower.
    const std::vector<uint32_t> expected = {standard_end - size0, standard_end - size0 - 24 - size1,
                                            standard_end - size0 - 24 - size1 - 24 - size2};
    for (uint32_t slot = 0; slot < 3; slot++) {
        const uint32_t block = memory.u32(mem_slots.address + 16 * slot + 4);
        EXPECT_EQ(block, expected[slot]) << "slot " << slot;
        for (uint32_t i = 0; i < 64; i += 4) ASSERT_EQ(memory.u32(block + i), 0x10000000u * (slot + 1) + i);
        EXPECT_EQ(field(block - 24, heap_chunk::magic), magic);
    }
    ASSERT_EQ(moves.size(), 2u) << "only slots with a callback are told";
    // Slot 0 was allocated first, at the top, so its new and old addresses are equal.
    EXPECT_EQ(moves[0], (std::vector<uint32_t>{expected[0], old_blocks[0], 0, old_blocks[0]}))
        << "called also when the block did not move, before the slot changes";
    EXPECT_EQ(moves[1], (std::vector<uint32_t>{expected[2], old_blocks[2], 2, old_blocks[2]}));

    // One free chunk from the start up to the lowest header; plain blocks are gone.
    EXPECT_EQ(list(free_list), std::vector<uint32_t>{standard_start});
    EXPECT_EQ(field(standard_start, heap_chunk::end), expected[2] - 24);
    EXPECT_EQ(list(used_list).size(), 3u);
    // Rebuilt from the rounded sizes, 112 + 208 + 64 = 384, not from the 364 bytes asked for.
    EXPECT_EQ(memory.u32(used_bytes.address), size0 + size1 + size2);
    // The single free chunk runs from standard_start to the lowest header, less its own header.
    EXPECT_EQ(memory.u32(free_bytes.address), expected[2] - 24 - standard_start - 24);
}

TEST_F(GameHeap, SlotsRunOutAfter256AndAreThenReusedLowestFirst) {
    init();
    memory.set_u32(slots_handed_out.address, 0);
    // Exactly 256 slots can be handed out; the next request returns -1.
    for (uint32_t i = 0; i < 256; i++) ASSERT_EQ(call(mem_alloc_slot, {16}), i);
    EXPECT_EQ(static_cast<int32_t>(call(mem_alloc_slot, {16})), -1);
    EXPECT_EQ(ctx->r2, ~0ull);
    call(mem_free_slot, {7});
    call(mem_free_slot, {3});
    // Freed slots are reused lowest number first, whatever order they were freed in.
    EXPECT_EQ(call(mem_alloc_slot, {16}), 3u);
    EXPECT_EQ(call(mem_alloc_slot, {16}), 7u);
    EXPECT_EQ(memory.u32(slots_handed_out.address), 256u) << "the count is never reset";
}

TEST_F(GameHeap, ASlotGivenOutOnAFullHeapHoldsNoBlockAndIsHarmless) {
    memory.set_u32(heap_start.address, standard_start);
    call(initialize_memory_heap);
    memory.set_u32(slots_handed_out.address, 0);
    // This leaves 0x23E800 - 24 - (0x23E800 - 64) - 24 = 16 usable bytes, too few for a 4096-byte
    // slot.
    ASSERT_NE(call(mem_alloc, {standard_end - standard_start - 64}), 0u); // 16 usable bytes are left
    const uint32_t slot = call(mem_alloc_slot, {4096});
    EXPECT_EQ(slot, 0u);
    // The slot number is still given out, but its block word stays 0.
    EXPECT_EQ(memory.u32(mem_slots.address + 4), 0u);
    call(reset_and_compact_heap); // the empty slot is skipped
    // With the plain block dropped and the only slot empty, compaction restores one chunk that
    // reaches standard_end.
    EXPECT_EQ(field(standard_start, heap_chunk::end), standard_end);
    call(mem_free_slot, {0});
    // mem_free_slot writes 1 into the entry's first word even though the slot held no block.
    EXPECT_EQ(memory.u32(mem_slots.address), 1u);
}

TEST_F(GameHeap, MovesAndFills) {
    std::vector<uint8_t> bytes(24);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<uint8_t>(i + 1);
    memory.write_bytes(0x80200000u, bytes);
    // The destination is 8 above the source with 16 bytes: copying from the end keeps the
    // overlapped source intact, so offsets 8..23 become 1..16.
    call(mem_move, {0x80200008u, 0x80200000u, 16}); // upward, overlapping: whole words from the end
    std::vector<uint8_t> out(24);
    memory.read_bytes(0x80200000u, out);
    EXPECT_EQ(out,
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    memory.write_bytes(0x80300000u, bytes);
    // 7 bytes moves one whole word (1..4 to offsets 8..11); the 3 bytes left over are not copied,
    // so offset 12 keeps 13.
    call(mem_move, {0x80300008u, 0x80300000u, 7}); // only whole words move up
    memory.read_bytes(0x80300000u, out);
    EXPECT_EQ(out[8], 1);
    EXPECT_EQ(out[11], 4);
    EXPECT_EQ(out[12], 13);
    // Moving down by 2: offsets 3..7 (values 4..8) land at 1..5 one byte at a time, and offset 6
    // keeps its 7.
    call(mem_move, {0x80300001u, 0x80300003u, 5}); // downward: byte by byte
    memory.read_bytes(0x80300000u, out);
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 7)), (std::vector<uint8_t>{1, 4, 5, 6, 7, 8, 7}));
    // Only the low byte 0xAB of 0x1AB is stored, in 5 bytes from offset 3, and the bytes on either
    // side stay zero.
    call(mem_fill, {0x80400003u, 0x1AB, 5});
    memory.read_bytes(0x80400000u, out);
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 9)),
              (std::vector<uint8_t>{0, 0, 0, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0}));
}

} // namespace
} // namespace quellmar
