// The game's fixed-size pools (objects, model records, tasks, lights): set-up
// and growth of a pool descriptor.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "game_models/functions.h"
#include "game_models/memory_map.h"
#include "pools.h"

using namespace quellmar;
using namespace quellmar::kernel;
namespace model_record = models::model_record;

// func_8002A8C0 (descriptor, entries, entry size): a zeroed block of entries
// and the stack of their addresses; the entry at the highest address is handed
// out first. The heap's results are not tested.
extern "C" void func_8002A8C0(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t pool = a0(ctx);
    const uint32_t count = a1(ctx);
    const uint32_t size = a2(ctx);
    const uint32_t stack = call_game(rdram, ctx, mem_alloc, count * 4);
    const uint32_t block = call_game(rdram, ctx, mem_alloc, count * size);
    call_game(rdram, ctx, mem_fill, block, 0, count * size);
    write(rdram, pool, pool_descriptor::block, block);
    write(rdram, pool, pool_descriptor::stack, stack);
    write(rdram, pool, pool_descriptor::free_count, count);
    write(rdram, pool, pool_descriptor::top, static_cast<int16_t>(count - 1));
    for (uint32_t i = 0; i < count; i++) {
        write_u32(rdram, stack + 4 * i, block + i * size);
    }
}

// func_8002A994 (descriptor, entries to add, entry size): a new stack holding
// the free entries and a new, not zeroed block of added ones. Only sound while
// no entry is out: an entry handed back later lands beyond the new stack's
// free entries, as in the game (nothing in the game grows a pool).
extern "C" void func_8002A994(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t pool = a0(ctx);
    const uint32_t extra = a1(ctx);
    const uint32_t size = a2(ctx);
    const uint32_t free_count = read(rdram, pool, pool_descriptor::free_count);
    const uint32_t old_stack = read(rdram, pool, pool_descriptor::stack);
    const uint32_t total = free_count + extra;
    const uint32_t stack = call_game(rdram, ctx, mem_alloc, total * 4);
    for (uint32_t i = 0; i < free_count; i++) {
        write_u32(rdram, stack + 4 * i, read_u32(rdram, old_stack + 4 * i));
    }
    const uint32_t block = call_game(rdram, ctx, mem_alloc, extra * size);
    for (uint32_t k = 0; k < extra; k++) {
        write_u32(rdram, stack + 4 * (free_count + k), block + k * size);
    }
    call_game(rdram, ctx, mem_free, old_stack);
    write(rdram, pool, pool_descriptor::free_count, total);
    write(rdram, pool, pool_descriptor::top, static_cast<int16_t>(total - 1));
    write(rdram, pool, pool_descriptor::stack, stack);
}

// func_8002ABCC (n): the object pool and then the task pool grow by n entries.
extern "C" void func_8002ABCC(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t extra = a0(ctx);
    call_game(rdram, ctx, func_8002A994, object_pool.address, extra, game_object::size);
    call_game(rdram, ctx, func_8002A994, task_pool.address, extra, object_task::size);
}

// func_8002AC10: the object and model pools of a mode, and an empty object list.
extern "C" void func_8002AC10(uint8_t* rdram, morvex_context* ctx) {
    call_game(rdram, ctx, func_8002A8C0, object_pool.address, object_pool_entries, game_object::size);
    call_game(rdram, ctx, func_8002A8C0, model_pool.address, model_pool_entries, model_record::size);
    write(rdram, object_list, 0);
}

// func_8002AF08 (address): asks func_80012450 about address + 0x18 and returns
// its answer (8); no other effect.
extern "C" void func_8002AF08(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t address = a0(ctx);
    GuestFrame frame(ctx, 24);
    return_u32(ctx, call_game(rdram, ctx, func_80012450, address + 0x18));
}

// func_8002AF28 (record): the byte at +10 of the record that word +4 addresses,
// 1 in place of 0; no other effect.
extern "C" void func_8002AF28(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t inner = read_u32(rdram, a0(ctx) + 4);
    GuestFrame frame(ctx, 24);
    call_game(rdram, ctx, func_8002AF08, inner);
    const uint8_t value = read_u8(rdram, inner + 10);
    return_u32(ctx, value != 0 ? value : 1);
}
