/*
 * Harness for guest-thread scenarios. register_guest_function binds host callables to guest
 * addresses through fixed trampolines. Scenario places thread records, entry addresses, stacks and
 * message queues in a reserved Rdram, then boots an idle thread and a first thread.
 * expect_in_fresh_process runs a scenario in a death-test child, captures every gtest failure
 * there and turns it into the child's exit code. RunLog lets threads record entries in a
 * mutex-guarded list.
 */
#include "morvex_test/game_thread_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include "morvex/overlays.h"
#include "morvex/thread_entry.h"
#include "tessavarine/message_queue.h"
#include "tessavarine/threads.h"

namespace tessavarine::test {
namespace {

// Translated code is found through plain function pointers, so each test body
// sits in a slot behind a fixed trampoline. Slots are filled before the thread
// that runs them is created.
constexpr size_t guest_slots = 64;
std::mutex guest_functions_mutex;
std::array<GuestFunction, guest_slots> guest_functions;
size_t guest_functions_used = 0;

// Each instantiation reads only its own slot. Copying under the lock lets the call run without
// holding the mutex, so a body may register further functions.
template <size_t Slot>
void trampoline(uint8_t* rdram, morvex_context* ctx) {
    GuestFunction function;
    {
        std::lock_guard lock(guest_functions_mutex);
        function = guest_functions[Slot];
    }
    function(rdram, ctx);
}

template <size_t... Slots>
constexpr std::array<morvex_func_t*, sizeof...(Slots)> make_trampolines(std::index_sequence<Slots...>) {
    return {&trampoline<Slots>...};
}
// Built at compile time: trampolines[i] serves guest_functions[i], for 64 slots.
constexpr auto trampolines = make_trampolines(std::make_index_sequence<guest_slots>{});

// The child's failures go to standard error, which the parent shows when the
// child does not exit cleanly (event listeners are silent in a death-test child).
[[noreturn]] void end_child(const testing::TestPartResultArray& results) {
    bool failed = false;
    // Prints each failed part and exits 1, otherwise exits 0, which is the only code
    // ExitedWithCode(0) accepts.
    for (int i = 0; i < results.size(); i++) {
        const testing::TestPartResult& result = results.GetTestPartResult(i);
        if (result.failed()) {
            failed = true;
            std::fprintf(stderr, "%s:%d: %s\n", result.file_name() ? result.file_name() : "?", result.line_number(),
                         result.message());
        }
    }
    std::fflush(stdout);
    std::_Exit(failed ? 1 : 0);
}

} // namespace

void register_guest_function(uint32_t address, GuestFunction function) {
    std::lock_guard lock(guest_functions_mutex);
    // Slots are never freed, so a process can make 64 registrations in all. The 65th ends the
    // process with status 3.
    if (guest_functions_used == guest_slots) {
        std::fprintf(stderr, "out of guest function slots\n");
        std::_Exit(3);
    }
    const size_t slot = guest_functions_used++;
    guest_functions[slot] = std::move(function);
    // The guest address is passed as int32_t, so KSEG0 addresses such as 0x80001000 are passed as
    // negative values.
    morvex::overlays::add_loaded_function(static_cast<int32_t>(address), trampolines[slot]);
}

void expect_in_fresh_process(const std::function<void()>& scenario) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testing::TestPartResultArray results;
            {
                testing::ScopedFakeTestPartResultReporter reporter(
                    testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
                scenario();
            }
            end_child(results);
        },
        testing::ExitedWithCode(0), "");
}

void RunLog::add(std::string entry) {
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<std::string> RunLog::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

namespace {

// Each call reserves a new Rdram and keeps it in a static list that is never cleared. The memory
// therefore stays valid after the Scenario that took it is destroyed.
morvex::test::Rdram& lasting_rdram() {
    static std::mutex mutex;
    static std::vector<std::unique_ptr<morvex::test::Rdram>> reservations;
    std::lock_guard lock(mutex);
    return *reservations.emplace_back(std::make_unique<morvex::test::Rdram>());
}

} // namespace

Scenario::Scenario() : memory(lasting_rdram()) {
    threads::set_entry_callbacks(threads::entry_callbacks_t{run_thread_function});
}

uint32_t Scenario::create_thread(int32_t id, int32_t priority, GuestFunction body, uint32_t arg) {
    // Thread i gets its record at thread_records + i * thread_record_stride, its entry at
    // guest_code + i * 0x10 and its stack top at stacks_top - i * 0x4000. Index 2, for example,
    // gets entry guest_code + 0x20 and a stack 0x8000 below stacks_top.
    const uint32_t index = thread_count_++;
    const uint32_t record = thread_records + index * thread_record_stride;
    const uint32_t entry = guest_code + index * 0x10;
    register_guest_function(entry, std::move(body));
    osCreateThread(rdram(), record, id, entry, arg, stacks_top - index * 0x4000, priority);
    return record;
}

void Scenario::boot(int32_t priority, GuestFunction body) {
    // The idle thread has id 1 and priority 0, and its body pauses itself. The first thread, id 3,
    // starts the idle thread from the game side before it runs body.
    idle_thread = create_thread(1, 0, [](uint8_t* rdram, morvex_context*) { pause_self(rdram); });
    const uint32_t idle = idle_thread;
    const uint32_t first = create_thread(3, priority, [idle, body](uint8_t* rdram, morvex_context* ctx) {
        osStartThread(rdram, idle);
        body(rdram, ctx);
    });
    set_main_thread();
    osStartThread(rdram(), first);
}

uint32_t Scenario::create_queue(uint32_t index, int32_t capacity) {
    // Queue i sits at message_queues + i * 0x20, with its message array at message_arrays + i *
    // 0x100.
    const uint32_t mq = message_queues + index * 0x20;
    osCreateMesgQueue(rdram(), mq, message_arrays + index * 0x100, capacity);
    return mq;
}

// True if finish was signalled within the limit, false on timeout.
bool Scenario::wait_finished(std::chrono::milliseconds limit) { return finished_.try_acquire_for(limit); }

} // namespace tessavarine::test

#if defined(__SANITIZE_THREAD__)
// Scenario processes end through _Exit, which would skip the sanitizer's exit
// status; stopping at the first report makes a race fail the test instead.
extern "C" const char* __tsan_default_options() { return "halt_on_error=1"; }
#endif
