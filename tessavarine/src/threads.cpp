// Game threads and the hand-over between them.

#include "tessavarine/threads.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "guest_words.h"
#include "tessavarine/error_handling.h"
#include "tessavarine/message_queue.h"
#include "thread_context.h"

namespace tessavarine {
namespace {

// Per native thread: the N64 address of its OSThread_t (0 off game threads),
// its own context, and whether it takes the game-thread path of queue calls.
thread_local uint32_t thread_self = 0;
thread_local UltraThreadContext* self_context = nullptr;
thread_local bool game_thread_flag = false;
thread_local bool main_thread_flag = false;

// Written once at start-up, before any game thread exists.
threads::entry_callbacks_t entry_callbacks{};

UltraThreadContext* context_of(uint8_t* rdram, uint32_t thread) {
    UltraThreadContext* context;
    std::memcpy(&context, guest_pointer(rdram, thread + ultra::thread_context), sizeof(context));
    return context;
}

void set_context(uint8_t* rdram, uint32_t thread, UltraThreadContext* context) {
    std::memcpy(guest_pointer(rdram, thread + ultra::thread_context), &context, sizeof(context));
}

int32_t priority_of(uint8_t* rdram, uint32_t thread) { return read_s32(rdram, thread + ultra::thread_priority); }

uint32_t thread_or_self(uint32_t thread) { return thread == 0 ? thread_self : thread; }

// Releases a thread that whoever chose it has already unlinked.
void release_thread(uint8_t* rdram, uint32_t thread) { context_of(rdram, thread)->run_semaphore.signal(); }

void run_next_thread(uint8_t* rdram) {
    if (thread_queue_empty(rdram, ultra::run_queue)) {
        std::fprintf(stderr, "No threads left to run!\n");
        error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
    release_thread(rdram, thread_queue_pop(rdram, ultra::run_queue));
}

// Waits until this thread is chosen again; a thread destroyed meanwhile finds
// its record no longer pointing at its context and unwinds.
void wait_for_resumed(uint8_t* rdram, UltraThreadContext* context) {
    context->run_semaphore.wait();
    if (context_of(rdram, thread_self) != context) {
        throw thread_terminated{};
    }
}

void run_body(uint8_t* rdram, uint32_t entry, uint32_t sp, uint32_t arg) {
    if (entry_callbacks.run_thread_function == nullptr) {
        std::fprintf(stderr, "No runner for game threads was installed\n");
        error_handling::quick_exit(__FILE__, __LINE__, __func__, 1);
    }
    entry_callbacks.run_thread_function(rdram, morvex::sign_extend_32(entry), morvex::sign_extend_32(sp),
                                        morvex::sign_extend_32(arg));
}

void thread_func(uint8_t* rdram, uint32_t thread, uint32_t entry, uint32_t arg, UltraThreadContext* context) {
    thread_self = thread;
    self_context = context;
    game_thread_flag = true;

    set_native_thread_name(
        threads::get_game_thread_name(reinterpret_cast<const OSThread_t*>(guest_pointer(rdram, thread))));
    context->ready_semaphore.signal();

    try {
        wait_for_resumed(rdram, context);
    } catch (const thread_terminated&) {}
    if (context_of(rdram, thread) == context) {
        try {
            run_body(rdram, entry, read_u32(rdram, thread + ultra::thread_sp), arg);
        } catch (const thread_terminated&) {}
    }
    // Still ours: the function returned or the thread destroyed itself, so it
    // hands the processor on without waiting to be chosen again.
    if (context_of(rdram, thread) == context) {
        set_context(rdram, thread, nullptr);
        run_next_thread(rdram);
    }
    hand_to_cleaner(context);
}

} // namespace

void schedule_running_thread(uint8_t* rdram, uint32_t thread) {
    thread_queue_insert(rdram, ultra::run_queue, thread);
    write_u16(rdram, thread + ultra::thread_state, 1);
}

void check_running_queue(uint8_t* rdram) {
    // The thread that boots the game has no record and no priority to compare.
    if (thread_self == 0) {
        return;
    }
    if (!thread_queue_empty(rdram, ultra::run_queue) &&
        priority_of(rdram, thread_queue_peek(rdram, ultra::run_queue)) > priority_of(rdram, thread_self)) {
        const uint32_t next = thread_queue_pop(rdram, ultra::run_queue);
        schedule_running_thread(rdram, thread_self);
        resume_thread_and_wait(rdram, next);
    }
}

void run_next_thread_and_wait(uint8_t* rdram) {
    run_next_thread(rdram);
    wait_for_resumed(rdram, self_context);
}

void resume_thread_and_wait(uint8_t* rdram, uint32_t thread) {
    release_thread(rdram, thread);
    wait_for_resumed(rdram, self_context);
}

uint32_t this_thread() { return thread_self; }

void set_main_thread() {
    game_thread_flag = true;
    main_thread_flag = true;
}

bool is_game_thread() { return game_thread_flag; }

void threads::set_entry_callbacks(const entry_callbacks_t& callbacks) { entry_callbacks = callbacks; }

} // namespace tessavarine

using namespace tessavarine;

void osCreateThread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t arg, uint32_t sp,
                    int32_t pri) {
    write_u32(rdram, thread + ultra::thread_next, 0);
    write_u32(rdram, thread + ultra::thread_queue, 0);
    write_u32(rdram, thread + ultra::thread_priority, static_cast<uint32_t>(pri));
    write_u32(rdram, thread + ultra::thread_id, static_cast<uint32_t>(id));
    write_u16(rdram, thread + ultra::thread_state, 0);
    write_u32(rdram, thread + ultra::thread_sp, sp - 16);

    auto context = std::make_unique<UltraThreadContext>();
    set_context(rdram, thread, context.get());
    context->native_thread = std::thread(thread_func, rdram, thread, entry, arg, context.get());
    // From here the game thread owns its context and hands it to the cleaner.
    UltraThreadContext* started = context.release();
    started->ready_semaphore.wait();
}

void osStartThread(uint8_t* rdram, uint32_t thread) {
    if (thread_self != 0) {
        schedule_running_thread(rdram, thread);
        check_running_queue(rdram);
        return;
    }
    // Booting the game: the first thread runs at once without entering the run queue.
    write_u16(rdram, thread + ultra::thread_state, 1);
    release_thread(rdram, thread);
}

void osStopThread(uint8_t* rdram, uint32_t thread) {
    if (thread != 0 && thread != thread_self) {
        return;
    }
    run_next_thread_and_wait(rdram);
}

void osDestroyThread(uint8_t* rdram, uint32_t thread) {
    if (thread == 0 || thread == thread_self) {
        throw thread_terminated{};
    }
    if (read_u16(rdram, thread + ultra::thread_state) != 0) {
        thread_queue_remove(rdram, read_u32(rdram, thread + ultra::thread_queue), thread);
    }
    if (UltraThreadContext* context = context_of(rdram, thread); context != nullptr) {
        set_context(rdram, thread, nullptr);
        context->run_semaphore.signal();
    }
}

void osSetThreadPri(uint8_t* rdram, uint32_t thread, int32_t pri) {
    thread = thread_or_self(thread);
    if (priority_of(rdram, thread) == pri) {
        return;
    }
    write_u32(rdram, thread + ultra::thread_priority, static_cast<uint32_t>(pri));
    const uint32_t queue = read_u32(rdram, thread + ultra::thread_queue);
    if (thread != thread_self && read_u16(rdram, thread + ultra::thread_state) != 0 && queue != 0) {
        thread_queue_remove(rdram, queue, thread);
        thread_queue_insert(rdram, queue, thread);
    }
    check_running_queue(rdram);
}

int32_t osGetThreadPri(uint8_t* rdram, uint32_t thread) { return priority_of(rdram, thread_or_self(thread)); }

int32_t osGetThreadId(uint8_t* rdram, uint32_t thread) {
    return read_s32(rdram, thread_or_self(thread) + ultra::thread_id);
}

void pause_self(uint8_t* rdram) {
    // The idle thread always stands in the run queue while another thread runs,
    // so a game thread that blocks always finds someone to hand over to.
    while (true) {
        wait_for_external_message(rdram);
        check_running_queue(rdram);
    }
}

void yield_self(uint8_t* rdram) {
    wait_for_external_message(rdram);
    check_running_queue(rdram);
}

void yield_self_1ms(uint8_t* rdram) {
    wait_for_external_message_timed(rdram, 1);
    check_running_queue(rdram);
}

void swap_to_thread(uint8_t* rdram, uint32_t thread) {
    schedule_running_thread(rdram, thread_self);
    resume_thread_and_wait(rdram, thread);
}
