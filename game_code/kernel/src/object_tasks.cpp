// Object tasks: each object's list of coroutine-like records, run once per
// frame, with delays, waits, a pending state installed when a wait ends and a
// stack of up to eight saved states.

#include "game_common/call.h"
#include "game_kernel/functions.h"
#include "game_kernel/memory_map.h"
#include "pools.h"

using namespace quellmar;
using namespace quellmar::kernel;

namespace {

constexpr uint16_t task_active = 0x0001;
constexpr uint16_t wait_timer = 0x0004;
constexpr uint16_t wait_frame = 0x0008;
constexpr uint16_t wait_both = 0x0030;
constexpr uint16_t push_on_wake = 0x0040;
constexpr uint16_t task_finished = 0x0080;

uint32_t saved_state(uint32_t task, uint32_t depth) {
    return task + object_task::saved.offset + depth * task_state::size;
}

bool wait_ends(uint8_t* rdram, uint32_t object, uint32_t task, uint16_t flags) {
    const int16_t wake = read(rdram, task, object_task::wake);
    if ((flags & wait_timer) != 0 && read(rdram, object, game_object::timer) >= wake) {
        return true;
    }
    if ((flags & wait_frame) != 0 && static_cast<int32_t>(read(rdram, frame_counter) & 0xFFFF) > wake) {
        return true;
    }
    return (flags & wait_both) == wait_both;
}

// Installs the pending state, first pushing the current one when asked to.
void wake(uint8_t* rdram, uint32_t task) {
    const uint32_t pending_flags = read(rdram, task, object_task::pending_flags);
    if ((pending_flags & push_on_wake) != 0) {
        const uint16_t depth = read(rdram, task, object_task::depth);
        const uint32_t saved = saved_state(task, depth);
        write(rdram, saved, task_state::flags, read(rdram, task, object_task::flags));
        write(rdram, saved, task_state::callback, read(rdram, task, object_task::callback));
        write(rdram, saved, task_state::delay, read(rdram, task, object_task::delay));
        write(rdram, task, object_task::depth, static_cast<uint16_t>(depth + 1));
    } else {
        write(rdram, task, object_task::depth, 0);
    }
    write(rdram, task, object_task::flags, pending_flags);
    write(rdram, task, object_task::callback, read(rdram, task, object_task::pending_callback));
    write(rdram, task, object_task::delay, read(rdram, task, object_task::pending_delay));
}

void run_step(uint8_t* rdram, morvex_context* ctx, uint32_t object, uint32_t task) {
    const int16_t delay = read(rdram, task, object_task::delay);
    if (delay > 0) {
        write(rdram, task, object_task::delay, static_cast<int16_t>(delay - 1));
    } else if (delay == 0 && (read(rdram, task, object_task::flags) & task_active) != 0) {
        CallArguments(rdram, ctx).u32(object);
        call_function(rdram, ctx, read(rdram, task, object_task::callback));
    }
}

} // namespace

// task_execute (object): one turn of every task of the object, in list order.
extern "C" void task_execute(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    uint32_t task = read(rdram, object, game_object::first_task);
    if (read(rdram, task_freeze) != 0 || task == 0) {
        return;
    }
    GuestFrame frame(ctx, 32);
    while (task != 0) {
        write(rdram, object, game_object::current_task, task);
        for (;;) {
            const uint16_t flags = static_cast<uint16_t>(read(rdram, task, object_task::flags));
            if (wait_ends(rdram, object, task, flags)) {
                wake(rdram, task);
            }
            if ((flags & task_finished) == 0) {
                break;
            }
            const uint16_t depth = read(rdram, task, object_task::depth);
            if (depth == 0) {
                // Idle until a wait ends; the same task is looked at again at once.
                write(rdram, task, object_task::delay, -1);
                write(rdram, task, object_task::flags,
                      read(rdram, task, object_task::flags) & ~uint32_t{task_finished});
                continue;
            }
            const uint32_t saved = saved_state(task, depth - 1u);
            write(rdram, task, object_task::depth, static_cast<uint16_t>(depth - 1));
            write(rdram, task, object_task::flags, read(rdram, saved, task_state::flags));
            write(rdram, task, object_task::callback, read(rdram, saved, task_state::callback));
            write(rdram, task, object_task::delay, read(rdram, saved, task_state::delay));
            break;
        }
        run_step(rdram, ctx, object, task);
        // Read after the callback, which may have appended tasks.
        task = read(rdram, task, object_task::next);
    }
}

// task_add (object, callback, flags): v0 = a new task at the end of the list.
// The game takes the task without looking and assumes the object already has
// one; with the pool empty no task is added (v0 = 0), and an object without
// tasks gets the new one as its first.
extern "C" void task_add(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t object = a0(ctx);
    const uint32_t callback = a1(ctx);
    const int16_t flags = static_cast<int16_t>(a2(ctx));
    if (pool_free_count(rdram, task_pool.address) == 0) {
        return_u32(ctx, 0);
        return;
    }
    const uint32_t task = pool_take(rdram, task_pool.address);
    uint32_t last = read(rdram, object, game_object::first_task);
    int16_t id = 0;
    if (last == 0) {
        write(rdram, object, game_object::first_task, task);
    } else {
        while (read(rdram, last, object_task::next) != 0) {
            last = read(rdram, last, object_task::next);
        }
        write(rdram, last, object_task::next, task);
        id = static_cast<int16_t>(read(rdram, last, object_task::id) + 1);
    }
    write(rdram, task, object_task::next, 0);
    write(rdram, task, object_task::depth, 0);
    write(rdram, task, object_task::callback, callback);
    write(rdram, task, object_task::id, id);
    write(rdram, task, object_task::flags, static_cast<uint32_t>(static_cast<int32_t>(flags)));
    write(rdram, task, object_task::delay, 0);
    return_u32(ctx, task);
}

// task_end (object): the task being run is finished.
extern "C" void task_end(uint8_t* rdram, morvex_context* ctx) {
    const uint32_t task = read(rdram, a0(ctx), game_object::current_task);
    if (task != 0) {
        set_bits(rdram, task, object_task::flags, task_finished);
    }
}

// task_clear (first task): every task of the list back to the pool.
extern "C" void task_clear(uint8_t* rdram, morvex_context* ctx) {
    for (uint32_t task = a0(ctx); task != 0; task = read(rdram, task, object_task::next)) {
        pool_give(rdram, task_pool.address, task);
    }
}

// task_get (first task, id): v0 = the first task with that id, or 0.
extern "C" void task_get(uint8_t* rdram, morvex_context* ctx) {
    const int16_t id = static_cast<int16_t>(a1(ctx));
    uint32_t task = a0(ctx);
    while (task != 0 && read(rdram, task, object_task::id) != id) {
        task = read(rdram, task, object_task::next);
    }
    return_u32(ctx, task);
}
