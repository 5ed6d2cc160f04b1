/*
 * Tests the kernel's object framework: the object, model and task pools, the priority-ordered
 * object list, object initialisation, deletion, pool growth and two small queries. Each pool is a
 * descriptor holding a block of entries, a stack of free entry addresses, a free count and a
 * signed top index. Allocation pops from the top, and deletion pushes back and returns any model
 * record and task. Objects are linked by priority, and tests read them back through the fixture's
 * `objects()` and field accessors. `in_use_list` walks the heap's used list to tell whether a
 * block is still allocated.
 */
#include <gtest/gtest.h>

#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/memory_map.h"
#include "object_fixture.h"

namespace quellmar {
namespace {

using namespace quellmar::kernel;
namespace model_record = models::model_record;
using test::callee_fakes;

class GameObjects : public test::ObjectFixture {
protected:
    uint32_t pool_word(uint32_t pool, Field<uint32_t> f) { return field(pool, f); }
    int16_t top(uint32_t pool) { return field(pool, pool_descriptor::top); }
    // The priority goes to the guest as its 16-bit pattern, so -3 is passed as 0xFFFD and read
    // back as -3.
    uint32_t allocate(int16_t priority) { return call(obj_allocate, {static_cast<uint16_t>(priority)}); }
    bool in_use_list(uint32_t block) {
        // Walks the used list through the link at +8 of each header; a block's data starts 24
        // bytes past its header.
        for (uint32_t c = word(used_list.address); c != 0; c = word(c + 8)) {
            if (c + 24 == block) return true;
        }
        return false;
    }
};

TEST_F(GameObjects, PoolsAreBuiltZeroedWithTheHighestEntryHandedOutFirst) {
    const uint32_t block = pool_word(object_pool.address, pool_descriptor::block);
    EXPECT_EQ(pool_word(object_pool.address, pool_descriptor::free_count), 50u);
    EXPECT_EQ(top(object_pool.address), 49);
    EXPECT_EQ(pool_word(model_pool.address, pool_descriptor::free_count), 16u);
    // The model pool's top stack slot holds the last record of its block, so records too are
    // handed out from the highest address down.
    EXPECT_EQ(word(pool_word(model_pool.address, pool_descriptor::stack) + 4 * 15),
              pool_word(model_pool.address, pool_descriptor::block) + 15 * model_record::size);
    EXPECT_EQ(word(block + 100), 0u);
    EXPECT_EQ(word(object_list.address), 0u);

    EXPECT_EQ(allocate(1), block + 49 * game_object::size) << "the entry at the highest address first";
    for (int i = 1; i < 49; i++) ASSERT_NE(allocate(1), 0u) << i;
    // Only 49 of the 50 entries can be taken; the free count stays at 1.
    EXPECT_EQ(allocate(1), 0u) << "the bottom entry of the stack is never handed out";
    EXPECT_EQ(objects().size(), 49u);
    EXPECT_EQ(pool_word(object_pool.address, pool_descriptor::free_count), 1u);
}

TEST_F(GameObjects, TheListRunsFromTheHighestPriorityAndOlderFirstAmongEquals) {
    const uint32_t first = allocate(5);
    const uint32_t second = allocate(9);
    const uint32_t third = allocate(5);
    const uint32_t fourth = allocate(9);
    const uint32_t last = allocate(-3);
    // The order is higher priority first, and among equal priorities the older object comes first,
    // so each new object goes after the last one of its priority.
    EXPECT_EQ(objects(), (std::vector<uint32_t>{second, fourth, first, third, last}));
    EXPECT_EQ(field(second, game_object::previous), 0u);
    EXPECT_EQ(field(first, game_object::previous), fourth);
    EXPECT_EQ(field(last, game_object::previous), third);
    EXPECT_EQ(field(third, game_object::priority), 5);
    EXPECT_EQ(field(last, game_object::priority), -3);

    call(obj_delete, {second});
    call(obj_delete, {third});
    EXPECT_EQ(objects(), (std::vector<uint32_t>{fourth, first, last}));
    // Removing the head leaves the new head with no previous link, and removing from the middle
    // relinks `previous` across the gap.
    EXPECT_EQ(field(fourth, game_object::previous), 0u);
    EXPECT_EQ(field(last, game_object::previous), first);
    call(obj_delete, {fourth});
    call(obj_delete, {first});
    call(obj_delete, {last});
    EXPECT_EQ(word(object_list.address), 0u) << "removing the head of a one-object list empties it";
    EXPECT_EQ(pool_word(object_pool.address, pool_descriptor::free_count), 50u);
}

TEST_F(GameObjects, InitialisationSetsTheFieldsTheNodeAndOneTask) {
    const uint32_t object = allocate(7);
    memory.set_u32(object + 0x0C, 0x12345678u);
    memory.set_u32(object + 0x80, 0xAAAAAAAAu);
    const uint32_t position = 0x80300000u;
    const uint32_t angles = 0x80300010u;
    // Position words are copied as they are, and the angle 0xF000 reads back as -4096 through the
    // signed 16-bit field.
    memory.set_u32(position, static_cast<uint32_t>(-5));
    memory.set_u32(position + 4, 6);
    memory.set_u32(position + 8, 7);
    memory.set_u16(angles, 0x400);
    memory.set_u16(angles + 2, 0xF000);
    memory.set_u16(angles + 4, 1);
    const uint32_t free_tasks = pool_word(task_pool.address, pool_descriptor::free_count);
    call(obj_init, {object, position, angles, 0x80301000u, 0});

    // The transform is set up first, then rotated by the angles and translated by the position,
    // all on the matrix at +0x168.
    EXPECT_EQ(callee_fakes().texts(),
              (std::vector<std::string>{
                  test::FakeCall{"init_transform", {0x80301000u, object + 0xD0, 0xFFFFFFFEu, 0xFFFFFFFDu}}.text(),
                  test::FakeCall{"math_rotate", {object + 0x168, angles}}.text(),
                  test::FakeCall{"math_translate", {object + 0x168, position}}.text()}));
    EXPECT_EQ(field(object, game_object::position[0]), -5);
    EXPECT_EQ(field(object, game_object::position[2]), 7);
    EXPECT_EQ(field(object, game_object::angles[1]), -4096);
    for (int i = 0; i < 3; i++) EXPECT_EQ(field(object, game_object::scale[i]), 256);
    EXPECT_EQ(field(object, game_object::field_86), -1);
    EXPECT_EQ(field(object, game_object::shade[2]), 0xA0);
    EXPECT_EQ(field(object, game_object::alpha), 0x80);
    EXPECT_EQ(field(object, game_object::colour[0]), 0xFF);
    // Initialisation leaves +0x0C and the flags at +0x80 as the caller wrote them.
    EXPECT_EQ(word(object + 0x0C), 0x12345678u) << "+0x0C is not one of the general words";
    EXPECT_EQ(field(object, game_object::flags), 0xAAAAAAAAu) << "the flags are the creator's";
    EXPECT_EQ(field(object, game_object::priority), 7);

    const uint32_t task = field(object, game_object::first_task);
    EXPECT_EQ(field(object, game_object::current_task), task);
    EXPECT_EQ(field(task, object_task::callback), address_of::task_end) << "the default task";
    EXPECT_EQ(field(task, object_task::flags), 1u);
    EXPECT_EQ(field(task, object_task::next), 0u);
    EXPECT_EQ(pool_word(task_pool.address, pool_descriptor::free_count), free_tasks - 1);

    const uint32_t other = allocate(7);
    // A nonzero last argument replaces `task_end` as the callback of the first task.
    call(obj_init, {other, position, angles, 0, 0x80001234u});
    EXPECT_EQ(field(field(other, game_object::first_task), object_task::callback), 0x80001234u);
}

TEST_F(GameObjects, AnObjectWithoutAFreeTaskStartsWithNone) {
    // Each `task_add` on a fresh worker takes one task, so the loop ends with the task pool at a
    // free count of 0.
    while (pool_word(task_pool.address, pool_descriptor::free_count) > 0) {
        call(task_add, {worker(0x80001000u), 0x80001000u, 1});
    }
    const int16_t top_before = top(task_pool.address);
    const uint32_t object = worker(0x80001000u);
    EXPECT_EQ(field(object, game_object::first_task), 0u);
    EXPECT_EQ(top(task_pool.address), top_before) << "nothing is read below the stack";
    EXPECT_EQ(call(task_add, {object, 0x80001000u, 1}), 0u);
    // Ending or executing tasks on an object without a task must simply return.
    call(task_end, {object});
    call(task_execute, {object});
}

TEST_F(GameObjects, DeletingAModelObjectReturnsItsRecordAndFreesItsNodes) {
    const uint32_t object = allocate(1);
    const uint32_t record = word(pool_word(model_pool.address, pool_descriptor::stack) + 4 * 15);
    // Marks record 15 as taken by writing the free count (at +4) and the top (at +0xC) directly,
    // so deletion has to push it back.
    memory.set_u32(model_pool.address + 4, 15);
    memory.set_u16(model_pool.address + 0xC, 14);
    // Two 280-byte node transforms, allocated from the heap so that the free can be seen in the
    // used list.
    const uint32_t nodes = call(mem_alloc, {280 * 2});
    set(record, model_record::node_transforms, nodes);
    set(object, game_object::model, record);
    set(object, game_object::flags, 1);
    ASSERT_TRUE(in_use_list(nodes));
    call(obj_delete, {object});
    EXPECT_EQ(pool_word(model_pool.address, pool_descriptor::free_count), 16u);
    EXPECT_EQ(word(pool_word(model_pool.address, pool_descriptor::stack) + 4 * 15), record);
    EXPECT_FALSE(in_use_list(nodes)) << "the node array is freed";
}

TEST_F(GameObjects, GrowingAPoolKeepsItsFreeEntriesAndAddsAFreshBlock) {
    const uint32_t old_stack = pool_word(object_pool.address, pool_descriptor::stack);
    const uint32_t old_block = pool_word(object_pool.address, pool_descriptor::block);
    const uint32_t task_free = pool_word(task_pool.address, pool_descriptor::free_count);
    // Grows the object pool by 10 and the task pool by the same amount.
    call(func_8002ABCC, {10});
    EXPECT_EQ(pool_word(object_pool.address, pool_descriptor::free_count), 60u);
    EXPECT_EQ(top(object_pool.address), 59);
    const uint32_t stack = pool_word(object_pool.address, pool_descriptor::stack);
    EXPECT_NE(stack, old_stack);
    EXPECT_EQ(pool_word(object_pool.address, pool_descriptor::block), old_block) << "the old block stays the pool's";
    // Old entries keep their stack slots 0 to 49; the 10 new ones fill slots 50 to 59 from one
    // contiguous block outside the old one.
    EXPECT_EQ(word(stack + 4 * 49), old_block + 49 * game_object::size);
    const uint32_t added = word(stack + 4 * 50);
    for (uint32_t k = 0; k < 10; k++) EXPECT_EQ(word(stack + 4 * (50 + k)), added + k * game_object::size);
    EXPECT_TRUE(added < old_block || added >= old_block + 50 * game_object::size);
    EXPECT_EQ(pool_word(task_pool.address, pool_descriptor::free_count), task_free + 10);
    EXPECT_FALSE(in_use_list(old_stack)) << "the old stack is freed";
}

TEST_F(GameObjects, TheTwoHelperQueriesHaveNoEffect) {
    // Returns 8 and passes the argument plus 0x18 to `func_80012450`.
    EXPECT_EQ(call(func_8002AF08, {0x80200000u}), 8u);
    EXPECT_EQ(callee_fakes().texts(), std::vector<std::string>{"func_80012450(80200018)"});
    memory.set_u32(0x80200004u, 0x80200100u);
    memory.set_u8(0x8020010Au, 0);
    // Follows the pointer at +4 to the byte at +0x0A (0x8020010A here): 0 comes back as 1, and any
    // other value comes back as it is.
    EXPECT_EQ(call(func_8002AF28, {0x80200000u}), 1u);
    memory.set_u8(0x8020010Au, 0x42);
    EXPECT_EQ(call(func_8002AF28, {0x80200000u}), 0x42u);
}

} // namespace
} // namespace quellmar
