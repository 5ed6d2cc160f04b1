#pragma once
// Game threads: one native thread per N64 thread, exactly one of them running at
// a time. The running thread hands the processor over only inside an OS call;
// who runs next is decided by a priority-ordered run queue whose links live in
// the game's OSThread_t records in RDRAM. Threads are named by their N64 address.

#include <cstdint>
#include <exception>
#include <string>

#include "tessavarine/ultra_types.h"

// SDK thread calls. A thread argument of 0 means the caller where noted.
void osCreateThread(uint8_t* rdram, uint32_t thread, int32_t id, uint32_t entry, uint32_t arg, uint32_t sp,
                    int32_t pri);
void osStartThread(uint8_t* rdram, uint32_t thread);
void osStopThread(uint8_t* rdram, uint32_t thread);                // 0 = self; others are left alone
void osDestroyThread(uint8_t* rdram, uint32_t thread);             // 0 = self
void osSetThreadPri(uint8_t* rdram, uint32_t thread, int32_t pri); // 0 = self
int32_t osGetThreadPri(uint8_t* rdram, uint32_t thread);           // 0 = self
int32_t osGetThreadId(uint8_t* rdram, uint32_t thread);            // 0 = self

// The idle loop a game thread parks in: delivers external messages one at a
// time and lets any higher-priority thread they made runnable take over.
[[noreturn]] void pause_self(uint8_t* rdram);
// Waits for one external message (without limit / at most 1 ms), then lets a
// higher-priority runnable thread take over.
void yield_self(uint8_t* rdram);
void yield_self_1ms(uint8_t* rdram);
// Puts the caller into the run queue and hands over to the given thread.
void swap_to_thread(uint8_t* rdram, uint32_t thread);

namespace tessavarine {

// Thrown on a game thread to unwind it once its thread has been destroyed; it
// never leaves the thread's own body.
class thread_terminated : public std::exception {
public:
    const char* what() const noexcept override { return "game thread terminated"; }
};

// Thread queues: the run queue (queue = ultra::run_queue) or the head word of a
// message queue's waiting list. Ordered by descending priority; a thread goes
// ahead of the first one whose priority is lower or equal, so among equals the
// last inserted comes out first.
void thread_queue_insert(uint8_t* rdram, uint32_t queue, uint32_t thread);
uint32_t thread_queue_pop(uint8_t* rdram, uint32_t queue); // queue must not be empty
bool thread_queue_remove(uint8_t* rdram, uint32_t queue, uint32_t thread);
bool thread_queue_empty(uint8_t* rdram, uint32_t queue);
uint32_t thread_queue_peek(uint8_t* rdram, uint32_t queue);

// Inserts the thread into the run queue and marks it started; no hand-over.
void schedule_running_thread(uint8_t* rdram, uint32_t thread);
// Hands over to the run queue's head when its priority is strictly higher than
// the caller's, leaving the caller in the run queue.
void check_running_queue(uint8_t* rdram);
// Releases the run queue's head, then waits until the caller is released.
void run_next_thread_and_wait(uint8_t* rdram);
// Releases the given thread (already unlinked by the caller), then waits.
void resume_thread_and_wait(uint8_t* rdram, uint32_t thread);

// N64 address of the calling game thread's OSThread_t, 0 on other threads.
uint32_t this_thread();
// Makes the caller (the thread that boots the game) take the game-thread path
// of the message calls although it has no OSThread_t.
void set_main_thread();
bool is_game_thread();

enum class ThreadPriority {
    Low,
    Normal,
    High,
    VeryHigh,
    Critical,
};

// Names the calling native thread. The system keeps at most 15 bytes of it, so
// longer names are cut there (never inside a UTF-8 sequence).
void set_native_thread_name(const std::string& name);
// Native priorities are left to the system; kept so callers state their intent.
void set_native_thread_priority(ThreadPriority priority);

// Starts / joins the thread that joins and frees ended game threads.
void init_thread_cleanup();
void join_thread_cleaner_thread();

namespace threads {

struct callbacks_t {
    using get_game_thread_name_t = std::string(const OSThread_t* thread);
    get_game_thread_name_t* get_game_thread_name = nullptr;
};

void set_callbacks(const callbacks_t& callbacks);
// The shell's name for a game thread, or "Game Thread <id>".
std::string get_game_thread_name(const OSThread_t* thread);

// The runtime library's side of a game thread, installed at start-up before
// any thread exists: it runs the translated function at `entry` (a
// sign-extended N64 address) with a fresh register record holding `sp` and a0
// = `arg`, and returns when that function returns.
struct entry_callbacks_t {
    using run_thread_function_t = void(uint8_t* rdram, uint64_t entry, uint64_t sp, uint64_t arg);
    run_thread_function_t* run_thread_function = nullptr;
};

void set_entry_callbacks(const entry_callbacks_t& callbacks);

} // namespace threads

} // namespace tessavarine
