/*
 * Tests the container exports that guest code can call: value hash maps, hash sets, memory hash
 * maps and slot maps of both kinds. Each export is looked up by name, given its arguments in
 * r4..r6 and read back from r2, as a guest call would be. The heap lives in test RDRAM, and some
 * exports write their result to a guest address. The checks cover handle numbering, insert and
 * replace results, lookups of absent entries, aligned zeroed heap blocks, and the fatal exit on a
 * bad handle or key.
 */
#include <gtest/gtest.h>

#include <string>

#include "morvex/base_exports.h"
#include "morvex/heap.h"
#include "morvex_test/guest_memory.h"
#include "pellnor/morvex_data_api.h"

namespace {

constexpr uint32_t heap_start = 0x81000000u;
// Guest address that get-style exports write their result into; the tests read it back through
// rdram_.
constexpr uint32_t out_word = 0x80100000u; // where get exports are asked to write
// Value expected from the first create of each kind of container.
constexpr uint32_t first_handle = 0x00100000u;

class DataApiTest : public testing::Test {
protected:
    // Registers the exports once per suite, before any test looks them up by name.
    static void SetUpTestSuite() { morvexutil::register_data_api_exports(); }

    void SetUp() override {
        // The captured text is read and thrown away only to keep it out of the test output.
        testing::internal::CaptureStdout(); // the heap announces itself
        ASSERT_TRUE(morvex::init_heap(rdram_.base(), heap_start));
        testing::internal::GetCapturedStdout();
    }

    // Calls an export by name with a0..a2; returns v0 as a 32-bit value.
    uint32_t call(const std::string& name, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0) {
        morvex_func_t* function = morvex::overlays::get_base_export(name);
        EXPECT_NE(function, nullptr) << name;
        ctx_->r2 = 0xDEAD;
        ctx_->r4 = morvex::test::sext32(a0);
        ctx_->r5 = morvex::test::sext32(a1);
        ctx_->r6 = morvex::test::sext32(a2);
        function(rdram_.base(), ctx_.get());
        return static_cast<uint32_t>(ctx_->r2);
    }

    morvex::test::Rdram rdram_;
    std::unique_ptr<morvex_context> ctx_ = morvex::test::make_context();
};

TEST_F(DataApiTest, ValueMapsSetsAndTheirHandles) {
    const uint32_t map = call("morvexutil_create_u32_value_hashmap");
    EXPECT_EQ(map, first_handle);
    // Insert returns 1 for a new key and 0 when it replaces an existing value (5 goes from 1 to
    // 2).
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_insert", map, 5, 1), 1u);
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_insert", map, 5, 2), 0u); // replaced
    rdram_.set_u32(out_word, 0x1234);
    // A lookup of an absent key returns 0 and leaves the preset 0x1234 at out_word in place.
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_get", map, 6, out_word), 0u);
    EXPECT_EQ(rdram_.u32(out_word), 0x1234u); // absent: nothing written
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_get", map, 5, out_word), 1u);
    EXPECT_EQ(rdram_.u32(out_word), 2u);
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_contains", map | 0xC0000000u, 5), 1u); // bits 30-31 ignored
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_size", map), 1u);
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_erase", map, 5), 1u);
    EXPECT_EQ(call("morvexutil_u32_value_hashmap_erase", map, 5), 0u);

    // Kinds are numbered apart: the first set has the same handle value.
    const uint32_t set = call("morvexutil_create_u32_hashset");
    EXPECT_EQ(set, first_handle);
    EXPECT_EQ(call("morvexutil_u32_hashset_insert", set, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(call("morvexutil_u32_hashset_insert", set, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(call("morvexutil_u32_hashset_contains", set, 0xFFFFFFFFu), 1u);
    EXPECT_EQ(call("morvexutil_u32_hashset_size", set), 1u);
    EXPECT_EQ(call("morvexutil_u32_hashset_erase", set, 0xFFFFFFFFu), 1u);

    // A destroyed slot is not reused at once: the next map takes slot 1.
    call("morvexutil_destroy_u32_value_hashmap", map);
    // After map 0 is destroyed, the next map gets first_handle + 1 rather than the freed slot.
    EXPECT_EQ(call("morvexutil_create_u32_value_hashmap"), first_handle + 1);
    call("morvexutil_destroy_u32_hashset", set);
}

TEST_F(DataApiTest, MemoryContainersHandOutZeroedHeapBlocks) {
    // Entries hold 24-byte heap blocks. get returns the block's guest address, which is 16-aligned
    // and at or above heap_start, or 0 for an absent key.
    const uint32_t map = call("morvexutil_create_u32_memory_hashmap", 24);
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_create", map, 9), 1u);
    const uint32_t block = call("morvexutil_u32_memory_hashmap_get", map, 9);
    EXPECT_EQ(block % 16, 0u);
    EXPECT_GE(block, heap_start);
    rdram_.set_u32(block, 77);
    // A second create for the same key returns 0 and keeps the first block and its contents (77).
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_create", map, 9), 0u); // kept the first block
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_get", map, 9), block);
    EXPECT_EQ(rdram_.u32(block), 77u);
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_get", map, 10), 0u);
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_size", map), 1u);
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_erase", map, 9), 1u);
    EXPECT_EQ(call("morvexutil_u32_memory_hashmap_erase", map, 9), 0u);

    // The freed block comes back zeroed through the other kind.
    const uint32_t slots = call("morvexutil_create_memory_slotmap", 24);
    const uint32_t key = call("morvexutil_memory_slotmap_create", slots);
    call("morvexutil_memory_slotmap_get", slots, key, out_word);
    const uint32_t slot_block = rdram_.u32(out_word);
    EXPECT_EQ(slot_block % 16, 0u);
    // Every one of the 24 bytes reads zero, even though the block may be memory the hash map has
    // just freed.
    for (uint32_t byte = 0; byte < 24; byte++) EXPECT_EQ(rdram_.u8(slot_block + byte), 0u);
    EXPECT_EQ(call("morvexutil_memory_slotmap_contains", slots, key), 1u);
    EXPECT_EQ(call("morvexutil_memory_slotmap_size", slots), 1u);
    call("morvexutil_memory_slotmap_create", slots);
    call("morvexutil_destroy_memory_slotmap", slots); // frees both blocks
    // A key from another slot map is not found in a new map, so erase returns 0 instead of ending
    // the program.
    EXPECT_EQ(call("morvexutil_memory_slotmap_erase", call("morvexutil_create_memory_slotmap", 8), key), 0u);
    call("morvexutil_destroy_u32_memory_hashmap", map);
}

TEST_F(DataApiTest, ValueSlotMaps) {
    const uint32_t slots = call("morvexutil_create_u32_slotmap");
    const uint32_t key = call("morvexutil_u32_slotmap_create", slots);
    EXPECT_EQ(call("morvexutil_u32_slotmap_get", slots, key, out_word), 1u);
    EXPECT_EQ(rdram_.u32(out_word), 0u); // a new entry reads 0
    EXPECT_EQ(call("morvexutil_u32_slotmap_set", slots, key, 41), 1u);
    call("morvexutil_u32_slotmap_get", slots, key | 0x40000000u, out_word);
    EXPECT_EQ(rdram_.u32(out_word), 41u);
    EXPECT_EQ(call("morvexutil_u32_slotmap_size", slots), 1u);
    EXPECT_EQ(call("morvexutil_u32_slotmap_erase", slots, key), 1u);
    EXPECT_EQ(call("morvexutil_u32_slotmap_erase", slots, key), 0u);
    EXPECT_EQ(call("morvexutil_u32_slotmap_contains", slots, key), 0u);
}

using DataApiDeathTest = DataApiTest;

// Each case makes its containers in the child process, so the tables of the
// other tests stay as they were.
TEST_F(DataApiDeathTest, InvalidHandlesAndKeysEndTheProgram) {
    // Each block runs in a child process that must exit with code 1 and print the matching
    // message. The bad inputs are a destroyed handle, a handle that was never made, and a slot-map
    // key that a fresh map never issued.
    EXPECT_EXIT(
        {
            const uint32_t map = call("morvexutil_create_u32_value_hashmap");
            call("morvexutil_destroy_u32_value_hashmap", map);
            call("morvexutil_u32_value_hashmap_size", map);
        },
        testing::ExitedWithCode(1), "Fatal error in mod - morvexutil_u32_value_hashmap_size : handle is invalid");
    EXPECT_EXIT(call("morvexutil_destroy_u32_hashset", 0x00500000u), testing::ExitedWithCode(1),
                "Fatal error in mod - morvexutil_destroy_u32_hashset : handle is invalid");
    EXPECT_EXIT(call("morvexutil_u32_slotmap_set", call("morvexutil_create_u32_slotmap"), 0x00100000u, 1),
                testing::ExitedWithCode(1), "Fatal error in mod - morvexutil_u32_slotmap_set : slotmap key is invalid");
    EXPECT_EXIT(call("morvexutil_memory_slotmap_get", call("morvexutil_create_memory_slotmap", 4), 0x00100000u,
                     out_word),
                testing::ExitedWithCode(1), "morvexutil_memory_slotmap_get : slotmap key is invalid");
}

} // namespace
