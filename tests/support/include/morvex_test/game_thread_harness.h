#pragma once
// Running game threads in tests. The bodies are small host functions in the
// translated form, placed at N64 addresses like the game's own code. Game
// threads, the external message queue and the timers live for the whole
// process, so every scenario that starts them runs in a fresh process.

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore>
#include <string>
#include <vector>

#include "morvex_abi/context.h"
#include "morvex_test/eventually.h"
#include "morvex_test/guest_memory.h"

namespace tessavarine::test {

using GuestFunction = std::function<void(uint8_t* rdram, morvex_context* ctx)>;

// Makes `function` the translated function at N64 address `address`.
void register_guest_function(uint32_t address, GuestFunction function);

// Runs `scenario` in a fresh copy of the test process; the test fails when any
// expectation inside failed (their messages are shown) or the process died.
void expect_in_fresh_process(const std::function<void()>& scenario);

// What the game threads of a scenario did, in order. Game threads write it one
// at a time; the test reads it once the scenario has finished.
class RunLog {
public:
    void add(std::string entry);
    std::vector<std::string> entries() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

// Fixed N64 addresses of a scenario's records.
inline constexpr uint32_t thread_records = 0x80100000u;
inline constexpr uint32_t thread_record_stride = 0x100u;
inline constexpr uint32_t guest_code = 0x80400000u;
inline constexpr uint32_t stacks_top = 0x80700000u;
inline constexpr uint32_t message_queues = 0x80200000u;
inline constexpr uint32_t message_arrays = 0x80210000u;

class Scenario {
public:
    Scenario();

    uint8_t* rdram() const { return memory.base(); }

    // Creates a game thread (not started) running `body`; returns its record.
    uint32_t create_thread(int32_t id, int32_t priority, GuestFunction body, uint32_t arg = 0);
    // Boots the game the way the boot code does: an idle thread of priority 0
    // parked in pause_self stands in the run queue, and a first thread of
    // `priority` runs `body` at once. Called on the test's own thread.
    void boot(int32_t priority, GuestFunction body);
    // A message queue of `capacity` at the scenario's queue slot `index`.
    uint32_t create_queue(uint32_t index, int32_t capacity);

    // Signalled by a scenario's last step; false when it did not come in time.
    void finish() { finished_.release(); }
    bool wait_finished(std::chrono::milliseconds limit = morvex::test::stuck_limit);

    // Game threads outlive the scenario object (they end with the process), so
    // its RDRAM stays mapped until the process ends.
    morvex::test::Rdram& memory;
    RunLog log;
    uint32_t idle_thread = 0;

private:
    uint32_t thread_count_ = 0;
    std::counting_semaphore<64> finished_{0};
};

} // namespace tessavarine::test
