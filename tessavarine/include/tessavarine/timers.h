#pragma once
// The N64 count register (46.875 MHz) derived from the host's steady clock,
// scaled by the speed multiplier, and the SDK timers delivered by the
// "Timer Thread" through the external message queue.

#include <chrono>
#include <cstdint>

uint32_t osGetCount();
void osSetCount(uint32_t value); // the count cannot be set; kept for the SDK call
uint64_t osGetTime();
void osSetTime(uint64_t time);
// Arms the timer at N64 address timer: it fires after countdown counts (or after
// interval when countdown is 0), then every interval counts unless that is 0.
// Re-arming an active timer replaces it. Always returns 0.
int32_t osSetTimer(uint8_t* rdram, uint32_t timer, uint64_t countdown, uint64_t interval, uint32_t mq, uint32_t msg);
// Disarms the timer; a timer that is not active is left as it is. Returns 0.
int32_t osStopTimer(uint8_t* rdram, uint32_t timer);

namespace tessavarine {

// Starts the Timer Thread.
void init_timers(uint8_t* rdram);
// Ends the Timer Thread and waits for it; armed timers no longer fire. Called
// on the way out; without it, exit() ends the thread before the queue it waits
// on is destroyed.
void join_timer_thread();

// "QUELLMAR_SPEED" when it is 1 to 16, else 1; read once at program load.
uint32_t get_speed_multiplier();
// The steady-clock point taken at program load that the count is measured from.
std::chrono::steady_clock::time_point get_start();
std::chrono::nanoseconds time_since_start();
void sleep_milliseconds(uint32_t ms);
// Sleeps until the point; a point in the past returns at once.
void sleep_until(std::chrono::steady_clock::time_point point);

} // namespace tessavarine
