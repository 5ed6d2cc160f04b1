// The count register and the runtime's notion of time.

#include <atomic>
#include <cstdlib>
#include <thread>

#include "clock.h"
#include "tessavarine/timers.h"

namespace tessavarine {
namespace {

// The N64 CPU counts at half its 93.75 MHz clock.
constexpr uint32_t counts_per_ms_at_speed_1 = 46875;

struct ClockState {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    uint32_t speed_multiplier = read_speed_multiplier();
    uint32_t counts_per_ms = counts_per_ms_at_speed_1 * speed_multiplier;

    static uint32_t read_speed_multiplier() {
        const char* text = std::getenv("QUELLMAR_SPEED");
        const int value = text != nullptr ? std::atoi(text) : 0;
        return value >= 1 && value <= 16 ? static_cast<uint32_t>(value) : 1;
    }
};

// Written once during static initialisation, read-only afterwards.
const ClockState& clock_state() {
    static const ClockState state;
    return state;
}
// Takes the start point at program load rather than at first use.
[[maybe_unused]] const ClockState& clock_at_load = clock_state();

// Changed by osSetTime on game threads.
std::atomic<uint64_t> time_offset{0};

} // namespace

uint64_t count_now() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(time_since_start()).count();
    return static_cast<uint64_t>(elapsed) * clock_state().counts_per_ms / 1000;
}

std::chrono::microseconds count_to_duration(uint64_t count) {
    return std::chrono::microseconds(count * 1000 / clock_state().counts_per_ms);
}

std::chrono::steady_clock::time_point count_to_time_point(uint64_t count) {
    return clock_state().start + count_to_duration(count);
}

uint32_t get_speed_multiplier() { return clock_state().speed_multiplier; }

std::chrono::steady_clock::time_point get_start() { return clock_state().start; }

std::chrono::nanoseconds time_since_start() { return std::chrono::steady_clock::now() - clock_state().start; }

void sleep_milliseconds(uint32_t ms) {
    if (ms != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

void sleep_until(std::chrono::steady_clock::time_point point) { std::this_thread::sleep_until(point); }

} // namespace tessavarine

using namespace tessavarine;

uint32_t osGetCount() { return static_cast<uint32_t>(count_now()); }

void osSetCount(uint32_t) {}

uint64_t osGetTime() { return count_now() - time_offset.load(std::memory_order_relaxed); }

void osSetTime(uint64_t time) { time_offset.store(count_now() - time, std::memory_order_relaxed); }
