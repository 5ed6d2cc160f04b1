// Game objects: taking one from the object pool into the priority-ordered
// object list, initialising it, and removing it.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "kernel_flags.h"
#include "pools.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace model_record = models::model_record;

namespace {

constexpr int32_t object_node_index = -2;
constexpr int32_t object_parent_index = -3;
constexpr int32_t unit_scale = 256;
constexpr uint8_t initial_shade = 0xA0;
constexpr uint8_t initial_alpha = 0x80;
constexpr uint32_t task_active = 0x1;

// A record of the model pool, or (for a kmd object) a block of the heap.
bool from_model_pool(uint8_t* rdram, uint32_t record) {
    const uint32_t block = read(rdram, model_pool.address, pool_descriptor::block);
    return record >= block && record < block + model_pool_entries * model_record::size;
}

// Hands back what an object with a model holds. A shadow's record borrows its
// owner's node array, which the owner frees: the shadow's own array (kept at
// +0x90) goes back into its record first, so each heap block is freed once. A
// kmd object's record came from the heap and goes back there, not to the
// model pool.
void release_model(uint8_t* rdram, morvex_context* ctx, uint32_t object) {
    const uint32_t record = read(rdram, object, game_object::model);
    if (read(rdram, object, game_object::update) == address_of::shadow_update) {
        write(rdram, record, model_record::node_transforms, read(rdram, object, game_object::kind_words[0]));
    }
    const bool pooled = from_model_pool(rdram, record);
    if (pooled) {
        pool_give(rdram, model_pool.address, record);
    }
    const uint32_t nodes = read(rdram, record, model_record::node_transforms);
    if (nodes != 0) {
        call_game(rdram, ctx, mem_free, nodes);
    }
    if (!pooled) {
        call_game(rdram, ctx, mem_free, record);
    }
}

} // namespace

// obj_allocate (priority): v0 = an object linked in front of the first one of
// lower priority, or 0 when the pool is down to its last entry (the entry at
// the bottom of the stack is never handed out).
extern "C" void obj_allocate(uint8_t* rdram, morvex_context* ctx) {
    const int16_t priority = static_cast<int16_t>(a0(ctx));
    if (pool_top(rdram, object_pool.address) <= 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t object = pool_take(rdram, object_pool.address);
    const uint32_t head = read(rdram, object_list);
    if (head == 0) {
        write(rdram, object_list, object);
        write(rdram, object, game_object::previous, 0);
        write(rdram, object, game_object::next, 0);
    } else {
        uint32_t last = 0;
        uint32_t visited = head;
        while (visited != 0 && read(rdram, visited, game_object::priority) >= priority) {
            last = visited;
            visited = read(rdram, visited, game_object::next);
        }
        // In front of `visited`, or after `last` when every object ranks as high.
        write(rdram, object, game_object::next, visited);
        write(rdram, object, game_object::previous, last);
        if (visited != 0) {
            write(rdram, visited, game_object::previous, object);
        }
        if (last != 0) {
            write(rdram, last, game_object::next, object);
        } else {
            write(rdram, object_list, object);
        }
    }
    write(rdram, object, game_object::priority, priority);
    return_u32(ctx, object);
}

// obj_init (object, position, angles, parent node, task callback at sp+0x10).
extern "C" void obj_init(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t position = a1(ctx);
    const uint32_t angles = a2(ctx);
    const uint32_t parent = a3(ctx);
    const uint32_t task_callback = arg_u32(rdram, ctx, 4);
    GuestFrame frame(ctx, 32);

    call_game(rdram, ctx, init_transform, parent, object + game_object::node.offset, object_node_index,
              object_parent_index);
    write(rdram, object, game_object::callback_flags, 0);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, object, game_object::shade[i], initial_shade);
    }
    for (uint32_t i = 0; i < game_object::general.count; i++) {
        if (i != 3) { // +0x0C is not one of them
            write(rdram, object, game_object::general[i], 0);
        }
    }
    write(rdram, object, game_object::field_8c, 0);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, object, game_object::position[i], read_s32(rdram, position + 4 * i));
        write(rdram, object, game_object::angles[i], read_s16(rdram, angles + 2 * i));
    }
    write(rdram, object, game_object::class_mask, 0);
    write(rdram, object, game_object::test_mask, 0);
    write(rdram, object, game_object::radius, 0);
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, object, game_object::scale[i], unit_scale);
    }
    write(rdram, object, game_object::notice_flags, 0);
    write(rdram, object, game_object::timer, 0);
    write(rdram, object, game_object::field_86, -1);
    write(rdram, object, game_object::alpha, initial_alpha);
    write(rdram, object, game_object::field_1f8, 0);
    write(rdram, object, game_object::field_1fa, 0);

    // The game takes the task without looking; with the pool empty that would
    // read below its stack and hand out a stray address, so the object starts
    // without tasks instead.
    uint32_t task = 0;
    if (pool_free_count(rdram, task_pool.address) != 0) {
        task = pool_take(rdram, task_pool.address);
        write(rdram, task, object_task::delay, 0);
        write(rdram, task, object_task::flags, task_active);
        write(rdram, task, object_task::callback, task_callback != 0 ? task_callback : address_of::task_end);
        write(rdram, task, object_task::depth, 0);
        write(rdram, task, object_task::next, 0);
    }
    write(rdram, object, game_object::first_task, task);
    write(rdram, object, game_object::current_task, task);

    const uint32_t local = object + game_object::local_matrix.offset;
    call_game(rdram, ctx, math_rotate, local, angles);
    call_game(rdram, ctx, math_translate, local, position);

    for (uint32_t i = 0; i < game_object::kind_words.count; i++) {
        write(rdram, object, game_object::kind_words[i], 0);
    }
    for (uint32_t i = 0; i < 3; i++) {
        write(rdram, object, game_object::colour[i], 0xFF);
    }
    for (uint32_t i = 0; i < 4; i++) {
        write(rdram, object, game_object::applied_colour[i], 0);
    }
    write(rdram, object, game_object::light, 0);
}

// obj_delete (object): the object pass has run its removal notice and
// released its light and tasks; this unlinks it and returns its entries.
extern "C" void obj_delete(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t previous = read(rdram, object, game_object::previous);
    const uint32_t next = read(rdram, object, game_object::next);
    if (previous != 0) {
        write(rdram, previous, game_object::next, next);
        if (next != 0) {
            write(rdram, next, game_object::previous, previous);
        }
    } else {
        write(rdram, object_list, next);
        if (next != 0) {
            write(rdram, next, game_object::previous, 0);
        }
    }
    if ((read(rdram, object, game_object::flags) & flag_has_model) != 0) {
        release_model(rdram, ctx, object);
    }
    pool_give(rdram, object_pool.address, object);
}
